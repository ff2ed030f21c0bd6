// Reading a configuration file: the trust test, then the whole text.
#include "jotwell/config/config_file.h"

#include "kitbase/native/os.h"

namespace Jotwell {

namespace {

// Closes the handle on every way out.
class ReadHandle {
public:
    explicit ReadHandle(int handle) : handle_(handle) {}
    ~ReadHandle()
    {
        if (handle_ >= 0) Kitbase::Native::Os::close_file(handle_);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    int get() const { return handle_; }

private:
    int handle_;
};

} // namespace

ConfigFile::Verdict ConfigFile::read(const std::string& path, std::string& text)
{
    namespace Os = Kitbase::Native::Os;
    text.clear();
    Os::FileFacts facts{};
    bool missing = false;
    const ReadHandle file(Os::open_read_file(path, facts, missing));
    if (file.get() < 0) return missing ? Verdict::missing : Verdict::cannot_open;
    if (!facts.regular) return Verdict::not_regular;
    if (!facts.owner_trusted) return Verdict::foreign_owner;
    if (facts.writable_by_others) return Verdict::writable_by_others;
    if (facts.writable_by_group) return Verdict::writable_by_group;
    if (facts.size > size_limit) return Verdict::too_large;

    // Room for the size seen and one byte more, to see the end. The file
    // may grow while it is read: one byte past the limit is enough to
    // refuse it.
    const std::size_t most = size_limit + 1;
    std::string whole(static_cast<std::size_t>(facts.size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == whole.size()) {
            if (whole.size() >= most) break;
            whole.resize(whole.size() * 2 < most ? whole.size() * 2 : most);
        }
        const long n = Os::read_file(file.get(), &whole[got], whole.size() - got);
        if (n < 0) return Verdict::read_error;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > size_limit) return Verdict::too_large;
    whole.resize(got);
    text.swap(whole);
    return Verdict::read;
}

std::string ConfigFile::refusal(Verdict verdict, const std::string& library_path)
{
    // Named as the host names it, for the reader of the error line.
    const std::string path = Kitbase::Native::Os::host_path(library_path);
    switch (verdict) {
    case Verdict::read: break;
    case Verdict::missing: return path + " does not exist";
    case Verdict::cannot_open: return path + " cannot be opened, not read";
    case Verdict::not_regular: return path + " is not a regular file, not read";
    case Verdict::foreign_owner: return path + " is owned by another user, not read";
    case Verdict::writable_by_others: return path + " is writable by others, not read";
    case Verdict::writable_by_group: return path + " is writable by its group, not read";
    case Verdict::too_large: return path + " is larger than " + std::to_string(size_limit) + " bytes, not read";
    case Verdict::read_error: return path + " could not be read";
    }
    return std::string();
}

} // namespace Jotwell
