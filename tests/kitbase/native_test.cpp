/*
 * Tests of the native layer, each building its own objects and checking them against the
 * platform's own view. Exceptions print a specific message while what() stays generic. The locks
 * are checked for reentry, for how their owner and count go, and for mutual exclusion under
 * contention. Tls slots and thread ids are checked per thread, and on POSIX so is the SIGXFSZ
 * set-aside. File status is taken from open streams and from paths, and on Windows the test checks
 * whether a DACL lets others write. The threads meet through atomics, and short sleeps give a
 * waiter time to show it is still blocked.
 */
#include "kitbase/native/os.h"
#include "test_support.h"

#include <jotwell/kitbase/native.h>
#include <jotwell/simpletime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>

#include <csignal>
#endif

using namespace Kitbase::Native;

namespace {

// Writes what e.print() sends to a stream into a string, so that the specific message can be
// compared; what() is checked on its own.
template <class E>
std::string printed(const E& e)
{
    std::ostringstream ss;
    e.print(ss);
    return ss.str();
}

} // namespace

TEST(ExceptionFamily, PrintGivesTheMessageWhatStaysGeneric)
{
    // Each case pairs what an exception prints with the text expected; the bare
    // SimpleTime::Exception prints an "unknown" message.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {printed(SimpleTime::Exception()), "unknown SimpleTime::Exception"},
        {printed(SimpleTime::IncorrectUtcTime()), "incorrect SimpleTime::UtcTime"},
        {printed(SimpleTime::DivideByZero()), "cannot DivideByZero a SimpleTime::Duration"},
        {printed(CannotCreateTls()), "cannot create tls"},
        {printed(CannotSetTls()), "cannot set tls"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);

    // Thrown as DivideByZero and caught through its Kitbase::Exception base: print() still reaches
    // the derived message, while what() gives the base's name, and so does a DivideByZero copied
    // from it.
    try {
        throw SimpleTime::DivideByZero();
    } catch (const Kitbase::Exception& e) {
        EXPECT_STREQ(e.what(), "Kitbase::Exception");
        EXPECT_EQ(printed(e), "cannot DivideByZero a SimpleTime::Duration");
        const Kitbase::Exception& copy = SimpleTime::DivideByZero(static_cast<const SimpleTime::DivideByZero&>(e));
        EXPECT_STREQ(copy.what(), "Kitbase::Exception");
    }
    // These show the bases each family derives from: CannotSetTls is caught as std::runtime_error,
    // and IncorrectUtcTime as SimpleTime::Exception.
    EXPECT_THROW(throw CannotSetTls(), std::runtime_error);
    EXPECT_THROW(throw SimpleTime::IncorrectUtcTime(), SimpleTime::Exception);
}

TEST(Mutex, IsReentrantAndGuardUnlocksOnce)
{
    // The same thread locks twice, then unlocks twice; a lock that did not allow reentry would
    // deadlock on the second lock().
    Mutex m;
    m.lock();
    m.lock(); // a critical section may be entered again by its owner
    m.unlock();
    m.unlock();

    // Set by the other thread only once it gets the lock, which it can only do after the unlock at
    // the end, because the hold taken next is still in place.
    std::atomic<bool> taken{false};
    m.lock();
    {
        Guard g(m);
        g.unlock();
        // The destructor must not unlock a second time: that would release
        // the hold taken above, and the other thread would get in.
    }
    std::thread t([&] {
        m.lock();
        taken = true;
        m.unlock();
    });
    // 50 ms gives the other thread time to try the lock; taken must still be false because the
    // outer hold is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(taken.load());
    m.unlock();
    t.join();
    EXPECT_TRUE(taken.load());
}

TEST(RecursiveMutex, SecondThreadWaitsForTheOutermostUnlock)
{
    RecursiveMutex rm;
    // A free RecursiveMutex counts 0; three nested locks count 3 and name this thread as owner.
    EXPECT_EQ(rm.count(), 0);
    rm.lock();
    rm.lock();
    rm.lock();
    EXPECT_EQ(rm.count(), 3);
    EXPECT_EQ(rm.owner(), current_thread_id());

    // stage 1 means the other thread is about to lock, stage 2 that it holds the lock; count_seen
    // and owner_seen record what it sees while holding it.
    std::atomic<int> stage{0};
    std::atomic<std::int32_t> count_seen{0};
    std::atomic<std::uint32_t> owner_seen{0};
    std::uint32_t other_id = 0;
    std::thread t([&] {
        other_id = current_thread_id();
        stage = 1;
        rm.lock();
        count_seen = rm.count();
        owner_seen = rm.owner();
        stage = 2;
        rm.unlock();
    });
    while (stage.load() < 1) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Two of the three unlocks leave the count at 1, so after 30 ms the waiter must still be at
    // stage 1; only the third unlock lets it in.
    rm.unlock();
    rm.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stage.load(), 1) << "the waiter got the lock before the outermost unlock";
    rm.unlock();
    t.join();
    EXPECT_EQ(stage.load(), 2);
    // The waiter took the lock once, so it sees a count of 1 and its own id as owner; afterwards
    // owner 0 stands for no owner.
    EXPECT_EQ(count_seen.load(), 1);
    EXPECT_EQ(owner_seen.load(), other_id);
    EXPECT_NE(other_id, 0u);
    EXPECT_EQ(rm.count(), 0);
    EXPECT_EQ(rm.owner(), 0u);
}

TEST(RecursiveMutex, ExcludesUnderContention)
{
    RecursiveMutex rm;
    // counter is a plain long, so only the lock's exclusion keeps it at 3 threads × 20000 turns =
    // 60000; each turn locks twice to take the nested path.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            rm.lock();
            rm.lock();
            ++counter;
            rm.unlock();
            rm.unlock();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

TEST(Tls, EachThreadSeesItsOwnValue)
{
    // A new slot reads null; set() returns the value it replaces.
    Tls slot;
    int a = 1, b = 2;
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(slot.set(&a), nullptr);
    EXPECT_EQ(slot.set(&b), &a);
    EXPECT_EQ(slot.get(), &b);

    // Both start at &a, so the checks fail unless the thread overwrites them: a new thread sees
    // null in the slot even though this thread set &b.
    void* seen_first = &a;
    void* previous = &a;
    std::thread t([&] {
        seen_first = slot.get();
        int c = 3;
        previous = slot.set(&c);
        // Cleared before c goes out of scope at the end of the lambda.
        slot.set(nullptr);
    });
    t.join();
    EXPECT_EQ(seen_first, nullptr);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(slot.get(), &b);

    // A second slot is separate: it reads null while slot holds &b; slot is cleared at the end.
    Tls other;
    EXPECT_EQ(other.get(), nullptr);
    slot.set(nullptr);
}

TEST(ThreadId, IsTheSystemsAndDiffersBetweenThreads)
{
    // Ids are nonzero, and a thread that ran at the same time has a different one.
    const std::uint32_t mine = current_thread_id();
    std::uint32_t theirs = mine;
    std::thread t([&] { theirs = current_thread_id(); });
    t.join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, theirs);
}

#if !defined(_WIN32)
namespace {
// Does nothing: only its address is compared.
void programs_own_handler(int) {}
} // namespace

// SIGXFSZ set aside while the program leaves it at its default, put back
// afterwards; a program's own handler, or its choice to ignore it, left as
// it is.
TEST(FileSizeSignal, IgnoredOnlyWhileAtItsDefaultAndPutBack)
{
    namespace Os = Kitbase::Native::Os;
    // Only a default disposition is swapped for SIG_IGN; a handler of the program's own, or its
    // SIG_IGN, stays as it is.
    const struct {
        const char* name;
        void (*program)(int);   // the program's disposition
        void (*meanwhile)(int); // while the library's files are open
    } cases[] = {
        {"default", SIG_DFL, SIG_IGN},
        {"the program's handler", &programs_own_handler, &programs_own_handler},
        {"ignored by the program", SIG_IGN, SIG_IGN},
    };
    // Saved first and put back at the end, so that later tests see the disposition the process
    // had.
    struct sigaction before {};
    ASSERT_EQ(0, ::sigaction(SIGXFSZ, nullptr, &before));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Os::restore_file_size_signal(); // whatever files of this process set aside
        ::signal(SIGXFSZ, k.program);
        Os::ignore_file_size_signal();
        Os::ignore_file_size_signal(); // a second file
        struct sigaction now {};
        ASSERT_EQ(0, ::sigaction(SIGXFSZ, nullptr, &now));
        EXPECT_EQ(k.meanwhile, now.sa_handler);
        // Two ignores and a single restore bring back the program's disposition, so the second
        // ignore must not record the library's SIG_IGN as the one to put back.
        Os::restore_file_size_signal();
        ASSERT_EQ(0, ::sigaction(SIGXFSZ, nullptr, &now));
        EXPECT_EQ(k.program, now.sa_handler);
    }
    ::sigaction(SIGXFSZ, &before, nullptr);
}
#endif

// A file as a reader that follows it by name sees it: the file it opened
// and the one at the name told apart by identity, a cut seen in the size,
// the owner the reader's own, nothing there told from the rest; where
// there are links and FIFOs, a link seen as itself and a FIFO opened
// without waiting for a writer.
TEST(FileStatus, TellsTheOpenedFileFromTheOneAtItsName)
{
    namespace Os = Kitbase::Native::Os;
    test_support::TempDir dir;
    // library_path gives the file's path in the form the library takes; "twelve bytes" is 12 bytes
    // long.
    const std::string path = test_support::library_path(dir / "a.log");
    test_support::write_file(dir / "a.log", "twelve bytes");
    Os::FileStatus opened, named, now;
    std::string error;
    // Starts true, so the check below shows that open_read_stream clears it on success.
    bool missing = true;
    std::FILE* stream = Os::open_read_stream(path, opened, error, missing);
    ASSERT_NE(nullptr, stream) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(Os::FileStatus::Kind::regular, opened.kind);
    EXPECT_EQ(12u, opened.size);
    EXPECT_EQ(Os::effective_user(), opened.owner);
    // The file is cut to 3 bytes while open: stream_status sees the new size and the same index,
    // so the file stays the same one.
    std::filesystem::resize_file(dir / "a.log", 3);
    ASSERT_TRUE(Os::stream_status(stream, now));
    EXPECT_EQ(3u, now.size);
    EXPECT_EQ(opened.index, now.index);
    // false asks for a link as itself rather than its target (see the link checks below); for a
    // plain file, volume and index match the open stream.
    ASSERT_TRUE(Os::path_status(path, false, named, missing));
    EXPECT_EQ(opened.volume, named.volume);
    EXPECT_EQ(opened.index, named.index);
    std::fclose(stream);

    // Renamed away (it keeps its number) and made anew.
    std::filesystem::rename(dir / "a.log", dir / "b.log");
    // With nothing at the name, both path_status and open_read_stream fail with missing set, which
    // tells an absent file from other errors.
    EXPECT_FALSE(Os::path_status(path, false, named, missing));
    EXPECT_TRUE(missing);
    EXPECT_EQ(nullptr, Os::open_read_stream(path, now, error, missing));
    EXPECT_TRUE(missing);
    test_support::write_file(dir / "a.log", "new");
    ASSERT_TRUE(Os::path_status(path, false, named, missing));
    // The new file at the same name has a different identity; volume and index are compared
    // together.
    EXPECT_FALSE(opened.volume == named.volume && opened.index == named.index);
    ASSERT_TRUE(Os::path_status(dir.lib(), false, named, missing));
    EXPECT_EQ(Os::FileStatus::Kind::directory, named.kind);

#if !defined(_WIN32)
    // b.log is the original file under a new name: followed (true), the link shows as regular with
    // the index of the file first opened, since the rename kept it.
    std::filesystem::create_symlink(dir / "b.log", dir / "link.log");
    ASSERT_TRUE(Os::path_status(test_support::library_path(dir / "link.log"), false, named, missing));
    EXPECT_EQ(Os::FileStatus::Kind::link, named.kind);
    ASSERT_TRUE(Os::path_status(test_support::library_path(dir / "link.log"), true, named, missing));
    EXPECT_EQ(Os::FileStatus::Kind::regular, named.kind);
    EXPECT_EQ(opened.index, named.index);
    // The FIFO has no writer, so an open that waited for one would hang here; the stream must come
    // back at once and report the kind pipe.
    ASSERT_EQ(0, ::mkfifo((dir / "fifo.log").c_str(), 0600));
    stream = Os::open_read_stream(test_support::library_path(dir / "fifo.log"), now, error, missing);
    ASSERT_NE(nullptr, stream) << error;
    EXPECT_EQ(Os::FileStatus::Kind::pipe, now.kind);
    std::fclose(stream);
#endif
}

#if defined(_WIN32)
namespace {

// A SID from its string form, freed with the object.
class Sid {
public:
    // The conversion's result is not checked here; get() stays null if it fails, and the callers
    // assert that it is not null.
    explicit Sid(const char* text) { ConvertStringSidToSidA(text, &sid_); }
    ~Sid() { LocalFree(sid_); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    PSID get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

// One access entry to build: the trustee's SID in string form, an access mask, grant or deny, and
// inheritance flags.
struct Entry {
    const char* sid;
    DWORD rights;
    ACCESS_MODE mode;
    DWORD inheritance;
};

} // namespace
#endif

TEST(NativeAccessLists, AWindowsFileOthersMayWriteIsToldFromItsDacl)
{
#if !defined(_WIN32)
    // Skipped outside Windows, and the reason is given.
    GTEST_SKIP() << "Windows access lists; POSIX ones are tested with the configuration files";
#else
    const char* const owner = "S-1-5-21-1111-2222-3333-1001";
    const char* const other = "S-1-5-21-1111-2222-3333-1002";
    const char* const everyone = "S-1-1-0";
    const char* const users = "S-1-5-32-545";
    const char* const authenticated = "S-1-5-11";
    const char* const system = "S-1-5-18";
    const char* const admins = "S-1-5-32-544";
    // read holds read and execute rights and no write bit, so granting it to others is not
    // sharing.
    const DWORD full = FILE_ALL_ACCESS;
    const DWORD read = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    // shared is the expected result: writing data, appending, taking over ownership, changing the
    // list, or generic write or all given to someone else count as sharing; read, deny and
    // inherit-only entries do not; an empty DACL (no one is let in) does not, while no DACL at all
    // (everyone is let in) does.
    const struct {
        const char* what;
        bool no_list; // a descriptor without a DACL
        std::vector<Entry> entries;
        bool shared;
    } cases[] = {
        {"the owner alone", false, {{owner, full, GRANT_ACCESS, NO_INHERITANCE}}, false},
        {"the owner, SYSTEM and the Administrators",
         false,
         {{owner, full, GRANT_ACCESS, NO_INHERITANCE},
          {system, full, GRANT_ACCESS, NO_INHERITANCE},
          {admins, full, GRANT_ACCESS, NO_INHERITANCE}},
         false},
        {"everyone may read", false, {{everyone, read, GRANT_ACCESS, NO_INHERITANCE}}, false},
        {"another user may read", false, {{other, read, GRANT_ACCESS, NO_INHERITANCE}}, false},
        {"everyone may write", false, {{everyone, GENERIC_WRITE, GRANT_ACCESS, NO_INHERITANCE}}, true},
        {"users may write the data", false, {{users, FILE_WRITE_DATA, GRANT_ACCESS, NO_INHERITANCE}}, true},
        {"users may append", false, {{users, FILE_APPEND_DATA, GRANT_ACCESS, NO_INHERITANCE}}, true},
        {"another user may take it over", false, {{other, WRITE_OWNER, GRANT_ACCESS, NO_INHERITANCE}}, true},
        {"another user may change the list", false, {{other, WRITE_DAC, GRANT_ACCESS, NO_INHERITANCE}}, true},
        {"authenticated users have it all", false, {{authenticated, GENERIC_ALL, GRANT_ACCESS, NO_INHERITANCE}}, true},
        {"everyone's write only handed down",
         false,
         {{everyone, GENERIC_WRITE, GRANT_ACCESS, INHERIT_ONLY_ACE | OBJECT_INHERIT_ACE}},
         false},
        {"everyone's write denied", false, {{everyone, GENERIC_WRITE, DENY_ACCESS, NO_INHERITANCE}}, false},
        {"an empty list", false, {}, false},
        {"no list at all", true, {}, true},
    };
    // Set as the descriptor's owner, so that grants to the owner alone do not count as sharing.
    const Sid owner_sid(owner);
    ASSERT_NE(nullptr, owner_sid.get());
    for (const auto& c : cases) {
        // Each Sid stays alive until the list is built, since the access entry keeps only a
        // pointer to it; unique_ptr is used because Sid cannot be copied.
        std::vector<std::unique_ptr<Sid>> sids;
        std::vector<EXPLICIT_ACCESS_A> access;
        for (const Entry& e : c.entries) {
            sids.emplace_back(new Sid(e.sid));
            ASSERT_NE(nullptr, sids.back()->get()) << c.what;
            EXPLICIT_ACCESS_A a{};
            a.grfAccessPermissions = e.rights;
            a.grfAccessMode = e.mode;
            a.grfInheritance = e.inheritance;
            a.Trustee.TrusteeForm = TRUSTEE_IS_SID;
            a.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
            a.Trustee.ptstrName = static_cast<LPSTR>(sids.back()->get());
            access.push_back(a);
        }
        // Set only by SetEntriesInAclA, and freed with LocalFree after the check.
        PACL acl = nullptr;
        // An empty list is made by hand: given no entries, SetEntriesInAcl
        // may give no list at all.
        alignas(DWORD) BYTE empty[sizeof(ACL)];
        // Three shapes of list: an empty one made by hand, one built from the entries, or none
        // when no_list is set.
        if (!c.no_list && access.empty()) {
            ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(empty), sizeof empty, ACL_REVISION));
        } else if (!c.no_list) {
            ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                      SetEntriesInAclA(static_cast<ULONG>(access.size()), access.data(), nullptr, &acl))
                << c.what;
        }
        // An absolute descriptor that points at owner_sid and at acl or empty, so all of them must
        // live until the check.
        SECURITY_DESCRIPTOR sd;
        ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, owner_sid.get(), FALSE));
        // Passing FALSE for the present flag makes a descriptor with no DACL; otherwise it gets
        // the list that was built, or the empty one.
        ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, c.no_list ? FALSE : TRUE,
                                              acl         ? acl
                                              : c.no_list ? nullptr
                                                          : reinterpret_cast<PACL>(empty),
                                              FALSE));
        EXPECT_EQ(c.shared, Kitbase::Native::Os::access_list_lets_others_write(&sd)) << c.what;
        if (acl) LocalFree(acl);
    }
#endif
}
