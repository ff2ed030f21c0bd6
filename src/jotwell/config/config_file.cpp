// Reading a configuration file: the trust test, then the whole text.
#include "jotwell/config/config_file.h"

#include "kitbase/native/os.h"

namespace Jotwell {

namespace {

namespace Os = Kitbase::Native::Os;

// Closes the handle on every way out.
class ReadHandle {
public:
    // Reads a configuration file only after trust tests on the opened file and then on its folder,
    // and refuses it past a size limit. The first failing test decides the Verdict. A refused
    // Verdict becomes an error line through refusal(). ReadHandle closes the handle on each return
    // from read(). The two verdict_of overloads map the OS layer's open refusals and folder faults
    // onto Verdicts.
    explicit ReadHandle(int handle) : handle_(handle) {}
    ~ReadHandle()
    {
        // A negative handle means the open failed, so there is nothing to close.
        if (handle_ >= 0) Os::close_file(handle_);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    int get() const { return handle_; }

private:
    int handle_;
};

ConfigFile::Verdict verdict_of(Os::OpenRefusal refusal)
{
    switch (refusal) {
    case Os::OpenRefusal::missing: return ConfigFile::Verdict::missing;
    case Os::OpenRefusal::caller_chosen: return ConfigFile::Verdict::caller_chosen;
    case Os::OpenRefusal::link: return ConfigFile::Verdict::link;
    // Any other refusal, none included, is reported as cannot_open.
    default: return ConfigFile::Verdict::cannot_open;
    }
}

ConfigFile::Verdict verdict_of(Os::FolderFault fault)
{
    switch (fault) {
    // A folder with no fault yields read, which read() takes as passing.
    case Os::FolderFault::none: break;
    case Os::FolderFault::foreign_owner: return ConfigFile::Verdict::folder_foreign_owner;
    case Os::FolderFault::writable_by_others: return ConfigFile::Verdict::folder_writable_by_others;
    case Os::FolderFault::writable_by_group: return ConfigFile::Verdict::folder_writable_by_group;
    case Os::FolderFault::shared_by_access_list: return ConfigFile::Verdict::folder_shared_by_access_list;
    case Os::FolderFault::unknown: return ConfigFile::Verdict::folder_unknown;
    }
    return ConfigFile::Verdict::read;
}

} // namespace

ConfigFile::Verdict ConfigFile::read(const std::string& path, std::string& text, std::string& folder)
{
    // Cleared first so that text stays empty on every verdict except read.
    text.clear();
    folder.clear();
    Os::FileFacts facts{};
    Os::OpenRefusal refusal = Os::OpenRefusal::none;
    const ReadHandle file(Os::open_read_file(path, facts, refusal));
    // open_read_file sets the refusal only when it hands back no handle.
    if (file.get() < 0) return verdict_of(refusal);
    if (!facts.regular) return Verdict::not_regular;
    if (facts.pseudo) return Verdict::pseudo_file;
    if (!facts.owner_trusted) return Verdict::foreign_owner;
    if (facts.writable_by_others) return Verdict::writable_by_others;
    if (facts.writable_by_group) return Verdict::writable_by_group;
    if (facts.shared_by_access_list) return Verdict::shared_by_access_list;
    // unsafe_folder fills folder with the folder's name, which refusal() later quotes.
    const Verdict where = verdict_of(Os::unsafe_folder(path, file.get(), folder));
    if (where != Verdict::read) return where;
    // The announced size is checked before any buffer is allocated for it.
    if (facts.size > size_limit) return Verdict::too_large;

    // Room for the size seen and one byte more, to see the end. The file
    // may grow while it is read: one byte past the limit is enough to
    // refuse it.
    const std::size_t most = size_limit + 1;
    // For example, with facts.size 10 the buffer has 11 bytes. A 10-byte file reads 10 bytes, then
    // 0, so got is 10. If the file grew to 30 bytes, the full buffer doubles to 22, then to 44,
    // capped at most. It then reads 30 bytes, then 0.
    std::string whole(static_cast<std::size_t>(facts.size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == whole.size()) {
            // A full buffer of size_limit + 1 bytes already proves the file too large, so reading
            // stops.
            if (whole.size() >= most) break;
            whole.resize(whole.size() * 2 < most ? whole.size() * 2 : most);
        }
        const long n = Os::read_file(file.get(), &whole[got], whole.size() - got);
        if (n < 0) return Verdict::read_error;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // This catches a file that grew past the limit while it was being read.
    if (got > size_limit) return Verdict::too_large;
    whole.resize(got);
    // The swap hands the bytes over without copying them.
    text.swap(whole);
    return Verdict::read;
}

// Builds the error line for a refusing verdict. read and any unlisted value give an empty string.
std::string ConfigFile::refusal(Verdict verdict, const std::string& library_path, const std::string& folder)
{
    // Named as the host names it, for the reader of the error line.
    const std::string path = Os::host_path(library_path);
    // This prefix is built for every verdict but is used only by the folder cases.
    const std::string in_folder = path + " is in " + folder + ", which ";
    switch (verdict) {
    case Verdict::read: break;
    case Verdict::missing: return path + " does not exist";
    case Verdict::caller_chosen: return path + " is a relative path, not read with raised rights";
    case Verdict::link: return path + " is a symbolic link, not read";
    case Verdict::cannot_open: return path + " cannot be opened, not read";
    case Verdict::not_regular: return path + " is not a regular file, not read";
    case Verdict::pseudo_file: return path + " is on a pseudo file system (procfs, sysfs, ...), not read";
    case Verdict::foreign_owner: return path + " is owned by another user, not read";
    case Verdict::writable_by_others: return path + " is writable by others, not read";
    case Verdict::writable_by_group: return path + " is writable by its group, not read";
    case Verdict::shared_by_access_list: return path + " is writable by another user through its access list, not read";
    case Verdict::folder_foreign_owner: return in_folder + "is owned by another user, not read";
    case Verdict::folder_writable_by_others: return in_folder + "is writable by others, not read";
    case Verdict::folder_writable_by_group: return in_folder + "is writable by its group, not read";
    case Verdict::folder_shared_by_access_list:
        return in_folder + "is writable by another user through its access list, not read";
    case Verdict::folder_unknown: return in_folder + "cannot be examined, not read";
    case Verdict::too_large: return path + " is larger than " + std::to_string(size_limit) + " bytes, not read";
    case Verdict::read_error: return path + " could not be read";
    }
    return std::string();
}

} // namespace Jotwell
