// The message of every record the trace benchmarks write, whichever the
// library: 40 bytes once formatted. In printf form (Jotwell), fmt form
// (spdlog) and as stream insertions (glog, log4cxx, Boost.Log: the same
// bytes with setw(6) and setfill('0') around the number).
#pragma once

#include <iomanip>

#define OURS_MESSAGE "msg number %06d some payload text here"
#define PEER_MESSAGE "msg number {:06d} some payload text here"
#define STREAM_MESSAGE(i) "msg number " << std::setw(6) << std::setfill('0') << (i) << " some payload text here"
