// The tokens of the configuration language: the value each carries and
// the position it covers. The scanner fills them, the parser reads them.
// Their kinds are the grammar's, in the header bison writes beside the
// parser (config_parser.hh).
#pragma once

#include <jotwell/importance.h>

namespace Jotwell {

struct ConfigLexerIntLhs;
struct ConfigLexerStrLhs;

namespace ConfigToken {

// Operator codes carried by TK_OPEQ ("-=" 0, "+=" 1, "*=" 2, "/=" 3,
// "%=" 4, "&=" 5, "|=" 6, "^=" 7, "<<=" 8, ">>=" 9), TK_EQUIV ("!=" 0,
// "==" 1), TK_ORDER ("<" 0, "<=" 1, ">=" 2, ">" 3), TK_SHIFT ("<<" 0,
// ">>" 1) and TK_MULT ("*" 0, "/" 1, "%" 2).
enum OpeqCode { OP_SUB, OP_ADD, OP_MUL, OP_DIV, OP_MOD, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR };
enum EquivCode { EQ_NE, EQ_EQ };
enum OrderCode { ORD_LT, ORD_LE, ORD_GE, ORD_GT };
enum ShiftCode { SH_LEFT, SH_RIGHT };
enum MultCode { MUL_MUL, MUL_DIV, MUL_MOD };

// The value of one token or grammar symbol; which member is meant follows
// from the kind. Places refer into the run's working record or to the
// run's assignable objects, and live as long as the run.
union Value {
    bool b;                     // VAL_BOOL and Boolean expressions
    int i;                      // VAL_INT and integer expressions
    int str;                    // VAL_STR: a handle into the run's string pool
    const Importance* imp;      // VAL_IMP and importance expressions
    bool* bool_lhs;             // VAL_BOOL_LHS
    ConfigLexerIntLhs* int_lhs; // VAL_INT_LHS
    ConfigLexerStrLhs* str_lhs; // VAL_STR_LHS
    Importance* imp_lhs;        // VAL_IMP_LHS
    int op;                     // the operator codes above
};

// Columns count bytes from 1; last_column is the column just after.
struct Position {
    int first_line;
    int first_column;
    int last_line;
    int last_column;
};

} // namespace ConfigToken
} // namespace Jotwell
