// Power cuts during a save. This executable is linked with the file calls of the storage
// layer wrapped (the linker's --wrap): while a save is recorded, every write, size change,
// flush, creation and rename it makes is kept as a list of operations. From that list the
// test builds every state the disk may hold after a power cut at any moment, by two models
// of what reaches the disk before a flush completes:
//  - ordered: a journalling file system in ordered mode (ext4's default): the changes of
//    sizes and names reach the disk in the order they were made, a grown size only with the
//    bytes that grew it, overwrites of bytes in any order and any subset;
//  - weak: every write and size change not yet flushed may be lost or reach the disk out of
//    order, a size without its bytes (which then read as NUL); names keep their order.
// Nothing before a completed flush is lost in either; the bytes of one write reach the disk
// page by page. The save is recorded in a scratch folder and on btrfs, where the rewrite in
// place reserves and gives back room of its own. Each state is loaded by the program's
// own load, which must give the old or the new catalogue and keep nothing aside; a plain
// reader of the format, which reads up to the first Ctrl-Z, must see the old or the new
// catalogue too, once the Ctrl-Z after the new lines is on the disk; and the save after such
// a start leaves the file as that save wrote it.
//
// Then real file systems on loop images (as root): copy-on-write disks (btrfs, a reflinked
// copy on xfs, a btrfs quota group) too full for the rewrite in place, and ext4 (with
// data=writeback and in ordered mode) and xfs shut down before each flush of a save.
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue_load.h"
#include "catalogue/errors.h"
#include "storage/catalogue_file.h"
#include "storage/file_location.h"
#include "tests/core/scratch_files.h"
#include "tests/support/plain_load_and_save.h"

// ---- The recording seam ----------------------------------------------------------------

namespace {

// One change a system call made, as the disk may or may not hold it after a power cut.
struct Op {
    enum Kind { kData, kSize, kFlush, kFlushAll, kCreate, kRename, kLink, kUnlink, kFlushNames };
    Kind kind = kData;
    int file = -1;             // the recorded file (kData, kSize, kFlush, kCreate)
    std::uint64_t offset = 0;  // kData: where; kSize: the new size
    std::string bytes;         // kData
    std::string name, to;      // names of kCreate, kRename, kLink, kUnlink
    int call = 0;              // the system call it came from
};

Op MakeOp(Op::Kind kind, int file = -1, std::uint64_t offset = 0, std::string bytes = {},
          std::string name = {}, std::string to = {}) {
    Op op;
    op.kind = kind;
    op.file = file;
    op.offset = offset;
    op.bytes = std::move(bytes);
    op.name = std::move(name);
    op.to = std::move(to);
    return op;
}

struct Recorder {
    bool on = false;
    ino_t directory = 0;               // the directory whose names are followed
    std::map<ino_t, int> files;        // inode -> recorded file
    std::vector<std::uint64_t> sizes;  // each file's size as the program sees it
    std::vector<Op> ops;
    int calls = 0;
    // Called before each flush of a file while on; for the shutdown of a real disk.
    std::function<void(int flush_number)> before_flush;
    int flushes = 0;

    // The recorded file behind `fd`, -1 for the directory, -2 for anything else.
    int FileOf(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return -2;
        }
        if (S_ISDIR(st.st_mode)) {
            return st.st_ino == directory ? -1 : -2;
        }
        const auto found = files.find(st.st_ino);
        return found == files.end() ? -2 : found->second;
    }
    int Add(ino_t inode, std::uint64_t size) {
        files[inode] = static_cast<int>(sizes.size());
        sizes.push_back(size);
        return static_cast<int>(sizes.size()) - 1;
    }
    // Adds the change; the bytes of a write go to the disk page by page, in any order, a
    // hole punched (`whole`) at once.
    void Push(Op op, bool whole = false) {
        op.call = calls;
        if (op.kind != Op::kData || whole) {
            ops.push_back(std::move(op));
            return;
        }
        constexpr std::uint64_t kPage = 4096;
        for (std::size_t done = 0; done < op.bytes.size();) {
            const std::uint64_t at = op.offset + done;
            const std::size_t piece =
                std::min<std::uint64_t>(op.bytes.size() - done, kPage - at % kPage);
            Op page = op;
            page.offset = at;
            page.bytes = op.bytes.substr(done, piece);
            ops.push_back(std::move(page));
            done += piece;
        }
    }
};

Recorder g_recorder;

}  // namespace

extern "C" {
ssize_t __real_pwrite(int fd, const void* data, size_t size, off_t offset);
int __real_fsync(int fd);
int __real_ftruncate(int fd, off_t length);
int __real_fallocate(int fd, int mode, off_t offset, off_t length);
int __real_openat(int dir, const char* name, int flags, ...);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
int __real_unlinkat(int dir, const char* name, int flags);
int __real_syncfs(int fd);

ssize_t __wrap_pwrite(int fd, const void* data, size_t size, off_t offset) {
    const ssize_t wrote = __real_pwrite(fd, data, size, offset);
    if (g_recorder.on && wrote > 0) {
        const int file = g_recorder.FileOf(fd);
        if (file >= 0) {
            ++g_recorder.calls;
            const std::uint64_t end = static_cast<std::uint64_t>(offset) + wrote;
            if (end > g_recorder.sizes[file]) {
                g_recorder.sizes[file] = end;
                g_recorder.Push(MakeOp(Op::kSize, file, end));
            }
            g_recorder.Push(MakeOp(
                Op::kData, file, static_cast<std::uint64_t>(offset),
                std::string(static_cast<const char*>(data), static_cast<std::size_t>(wrote))));
        }
    }
    return wrote;
}

int __wrap_fsync(int fd) {
    if (g_recorder.on && g_recorder.before_flush) {
        g_recorder.before_flush(g_recorder.flushes++);
    }
    const int result = __real_fsync(fd);
    if (g_recorder.on && result == 0) {
        const int file = g_recorder.FileOf(fd);
        if (file != -2) {
            ++g_recorder.calls;
            g_recorder.Push(file == -1 ? MakeOp(Op::kFlushNames) : MakeOp(Op::kFlush, file));
        }
    }
    return result;
}

int __wrap_syncfs(int fd) {
    const int result = __real_syncfs(fd);
    if (g_recorder.on && result == 0) {
        ++g_recorder.calls;
        g_recorder.Push(MakeOp(Op::kFlushAll));
    }
    return result;
}

int __wrap_ftruncate(int fd, off_t length) {
    const int result = __real_ftruncate(fd, length);
    if (g_recorder.on && result == 0) {
        const int file = g_recorder.FileOf(fd);
        if (file >= 0) {
            ++g_recorder.calls;
            g_recorder.sizes[file] = static_cast<std::uint64_t>(length);
            g_recorder.Push(MakeOp(Op::kSize, file, static_cast<std::uint64_t>(length)));
        }
    }
    return result;
}

int __wrap_fallocate(int fd, int mode, off_t offset, off_t length) {
    const int result = __real_fallocate(fd, mode, offset, length);
    if (g_recorder.on && result == 0) {
        const int file = g_recorder.FileOf(fd);
        if (file >= 0) {
            ++g_recorder.calls;
            const std::uint64_t end = static_cast<std::uint64_t>(offset + length);
            if ((mode & FALLOC_FL_PUNCH_HOLE) != 0) {
                const std::uint64_t size = g_recorder.sizes[file];
                if (static_cast<std::uint64_t>(offset) < size) {
                    g_recorder.Push(MakeOp(Op::kData, file, static_cast<std::uint64_t>(offset),
                                           std::string(std::min(end, size) - offset, '\0')),
                                    true);
                }
            } else if ((mode & FALLOC_FL_KEEP_SIZE) == 0 && end > g_recorder.sizes[file]) {
                g_recorder.sizes[file] = end;
                g_recorder.Push(MakeOp(Op::kSize, file, end));
            }
        }
    }
    return result;
}

int __wrap_openat(int dir, const char* name, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const int fd = __real_openat(dir, name, flags, mode);
    if (g_recorder.on && fd >= 0 && (flags & O_CREAT) != 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            g_recorder.files.count(st.st_ino) == 0 && g_recorder.FileOf(dir) == -1) {
            ++g_recorder.calls;
            g_recorder.Push(MakeOp(Op::kCreate, g_recorder.Add(st.st_ino, 0), 0, {}, name));
        }
    }
    return fd;
}

int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
    const int result = __real_renameat(from_dir, from, to_dir, to);
    if (g_recorder.on && result == 0) {
        ++g_recorder.calls;
        g_recorder.Push(MakeOp(Op::kRename, -1, 0, {}, from, to));
    }
    return result;
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    const int result = __real_renameat2(from_dir, from, to_dir, to, flags);
    if (g_recorder.on && result == 0) {
        ++g_recorder.calls;
        g_recorder.Push(MakeOp(Op::kRename, -1, 0, {}, from, to));
    }
    return result;
}

int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    const int result = __real_linkat(from_dir, from, to_dir, to, flags);
    if (g_recorder.on && result == 0) {
        ++g_recorder.calls;
        g_recorder.Push(MakeOp(Op::kLink, -1, 0, {}, from, to));
    }
    return result;
}

int __wrap_unlinkat(int dir, const char* name, int flags) {
    const int result = __real_unlinkat(dir, name, flags);
    if (g_recorder.on && result == 0 && (flags & AT_REMOVEDIR) == 0) {
        ++g_recorder.calls;
        g_recorder.Push(MakeOp(Op::kUnlink, -1, 0, {}, name));
    }
    return result;
}
}  // extern "C"

namespace storage {
namespace {

using namespace catalogue;
using testing_support::LoadCatalogue;
using testing_support::SaveCatalogue;

using catalogue_test::DirectoryEntries;
using catalogue_test::ReadBytes;
using catalogue_test::SavedBytes;
using catalogue_test::ScratchDir;
using catalogue_test::SortedCatalogueBytes;
using catalogue_test::WriteBytes;

// ---- The disk after a power cut ----------------------------------------------------------

// What the disk holds: the directory's names and each file's bytes.
struct DiskState {
    std::map<std::string, int> names;  // name -> file
    std::vector<std::string> files;    // each file's bytes up to its size
    std::vector<std::string> blocks;   // each file's bytes past its size (written, not shown)
    bool watched = false;              // it holds the change that CrashStates watches

    void Apply(const Op& op) {
        switch (op.kind) {
            case Op::kData: {
                std::string& shown = files[op.file];
                std::string& past = blocks[op.file];
                for (std::size_t i = 0; i < op.bytes.size(); ++i) {
                    const std::uint64_t at = op.offset + i;
                    if (at < shown.size()) {
                        shown[at] = op.bytes[i];
                    } else {
                        const std::size_t beyond = at - shown.size();
                        if (past.size() <= beyond) {
                            past.resize(beyond + 1, '\0');
                        }
                        past[beyond] = op.bytes[i];
                    }
                }
                break;
            }
            case Op::kSize: {
                std::string& shown = files[op.file];
                std::string& past = blocks[op.file];
                if (op.offset < shown.size()) {
                    shown.resize(op.offset);  // what a cut leaves behind is gone
                    past.clear();
                } else {
                    const std::size_t grow = op.offset - shown.size();
                    std::string more = past.substr(0, std::min(grow, past.size()));
                    more.resize(grow, '\0');
                    past.erase(0, std::min(grow, past.size()));
                    shown += more;
                }
                break;
            }
            case Op::kCreate:
                names[op.name] = op.file;
                break;
            case Op::kRename:
                if (names.count(op.name) != 0) {
                    names[op.to] = names[op.name];
                    names.erase(op.name);
                }
                break;
            case Op::kLink:
                if (names.count(op.name) != 0) {
                    names[op.to] = names[op.name];
                }
                break;
            case Op::kUnlink:
                names.erase(op.name);
                break;
            default:
                break;
        }
    }

    std::string Key() const {
        std::string key(1, watched ? 'w' : '-');
        for (const auto& [name, file] : names) {
            key += name + '\0' + std::to_string(file) + '\0' + files[file] + '\0';
        }
        return key;
    }
};

enum class Model { kOrdered, kWeak };

bool IsNameOp(const Op& op) {
    return op.kind == Op::kCreate || op.kind == Op::kRename || op.kind == Op::kLink ||
           op.kind == Op::kUnlink;
}

// Every distinct state the disk may hold after a power cut at any moment of the recorded
// operations, which started from `start`, by `model`; each tells whether it holds the
// operation `watch`.
std::vector<DiskState> CrashStates(const DiskState& start, const std::vector<Op>& ops, Model model,
                                   std::optional<std::size_t> watch) {
    std::set<std::string> seen;
    std::vector<DiskState> states;
    for (std::size_t cut = 0; cut <= ops.size(); ++cut) {
        if (cut > 0 && cut < ops.size() && ops[cut].call == ops[cut - 1].call) {
            continue;  // a call's changes are all made before the power goes
        }
        // What a completed flush before the cut made durable.
        std::vector<bool> durable(cut, false);
        for (std::size_t i = 0; i < cut; ++i) {
            for (std::size_t j = i + 1; j < cut && !durable[i]; ++j) {
                const Op& flush = ops[j];
                durable[i] =
                    flush.kind == Op::kFlushAll ||
                    (flush.kind == Op::kFlush && !IsNameOp(ops[i]) && ops[i].file == flush.file) ||
                    (flush.kind == Op::kFlushNames && IsNameOp(ops[i]));
            }
        }
        std::vector<std::size_t> ordered;  // changes kept in their order: a prefix of them
        std::vector<std::size_t> loose;    // changes kept in any subset
        for (std::size_t i = 0; i < cut; ++i) {
            const Op& op = ops[i];
            if (durable[i] || op.kind == Op::kFlush || op.kind == Op::kFlushAll ||
                op.kind == Op::kFlushNames) {
                continue;
            }
            const bool in_order =
                IsNameOp(op) || (model == Model::kOrdered && op.kind == Op::kSize);
            (in_order ? ordered : loose).push_back(i);
        }
        EXPECT_LE(loose.size(), 16u) << "too many changes between two flushes to try them all";
        for (std::size_t prefix = 0; prefix <= ordered.size(); ++prefix) {
            std::vector<bool> kept(durable);
            for (std::size_t k = 0; k < prefix; ++k) {
                kept[ordered[k]] = true;
            }
            for (std::uint32_t subset = 0; subset < (1u << loose.size()); ++subset) {
                std::vector<bool> with(kept);
                bool possible = true;
                for (std::size_t k = 0; k < loose.size(); ++k) {
                    const std::size_t i = loose[k];
                    with[i] = (subset >> k & 1) != 0;
                    // Ordered mode writes the bytes that grow a file before its new size.
                    for (std::size_t j = i; model == Model::kOrdered && !with[i] && j-- > 0 &&
                                            ops[j].call == ops[i].call;) {
                        if (ops[j].kind == Op::kSize && with[j]) {
                            possible = false;
                        }
                    }
                }
                if (!possible) {
                    continue;
                }
                DiskState state = start;
                state.watched = watch && *watch < cut && with[*watch];
                for (std::size_t i = 0; i < cut; ++i) {
                    if (with[i]) {
                        state.Apply(ops[i]);
                    }
                }
                if (seen.insert(state.Key()).second) {
                    states.push_back(std::move(state));
                }
            }
        }
    }
    return states;
}

// ---- Loop images -----------------------------------------------------------------------

bool Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// A file system of `type` made on an image in the scratch directory and mounted there while
// it lives; Reason() tells why there is none.
class LoopDisk {
public:
    LoopDisk(const ScratchDir& dir, const std::string& type, const std::string& size,
             const std::string& mount_options)
        : image_(dir.File(type + ".img")), mount_(dir.File(type)), options_(mount_options) {
        if (::geteuid() != 0) {
            reason_ = "mounting a loop image needs root";
            return;
        }
        if (!Shell("grep -qw " + type + " /proc/filesystems")) {
            reason_ = "the kernel has no " + type;
            return;
        }
        if (!Shell("command -v mkfs." + type)) {
            reason_ = "mkfs." + type + " is missing (scripts/setup.sh test installs it)";
            return;
        }
        const std::string mkfs = type == "btrfs" ? "mkfs.btrfs -f -q "
                                 : type == "xfs" ? "mkfs.xfs -f -q -m reflink=1 "
                                                 : "mkfs.ext4 -F -q ";
        ::mkdir(mount_.c_str(), 0755);
        if (!Shell("truncate -s " + size + " " + Quoted(image_) + " && " + mkfs + Quoted(image_))) {
            reason_ = "mkfs." + type + " failed";
            return;
        }
        if (!Mount()) {
            reason_ = "no loop device could be mounted here";
        }
    }
    ~LoopDisk() {
        if (mounted_) {
            Shell("umount " + Quoted(mount_));
        }
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // Unmounts and mounts the image again, as the next start after a power cut finds it.
    bool Remount() {
        mounted_ = !Shell("umount " + Quoted(mount_));
        return !mounted_ && Mount();
    }

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return mount_; }
    std::string File(const std::string& name) const { return mount_ + "/" + name; }

private:
    bool Mount() {
        mounted_ = Shell("mount -o loop" + (options_.empty() ? "" : "," + options_) + " " +
                         Quoted(image_) + " " + Quoted(mount_));
        return mounted_;
    }

    std::string image_;
    std::string mount_;
    std::string options_;
    std::string reason_;
    bool mounted_ = false;
};

// ---- A recorded save -------------------------------------------------------------------

const char kOtherName[] = "autre-nom.txt";

// The operations of one save of `new_bytes` over `old_bytes` in `dir`, by the rename road or
// (a second name on the file) in place, and the state the disk started from.
struct RecordedSave {
    DiskState start;
    std::vector<Op> ops;
};

RecordedSave RecordSave(const std::string& dir, const std::string& old_bytes,
                        const std::string& new_bytes, bool in_place) {
    const std::string path = dir + "/" + kCatalogueFileName;
    WriteBytes(path, old_bytes);
    RecordedSave save;
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    g_recorder = Recorder{};
    struct stat dir_st {};
    EXPECT_EQ(::stat(dir.c_str(), &dir_st), 0);
    g_recorder.directory = dir_st.st_ino;
    g_recorder.Add(st.st_ino, old_bytes.size());
    save.start.files = {old_bytes};
    save.start.blocks = {""};
    save.start.names[kCatalogueFileName] = 0;
    if (in_place) {
        EXPECT_EQ(::link(path.c_str(), (dir + "/" + kOtherName).c_str()), 0);
        save.start.names[kOtherName] = 0;
    }
    CatalogueList list;
    LoadCatalogueFromBytes(list, new_bytes);
    g_recorder.on = true;
    SaveCatalogue(list, path);
    g_recorder.on = false;
    save.ops = g_recorder.ops;
    if (std::getenv("PHONODEX_TEST_SHOW_OPS") != nullptr) {
        for (const Op& op : save.ops) {
            std::printf("call %d: kind %d file %d offset %llu bytes %zu %s %s\n", op.call, op.kind,
                        op.file, static_cast<unsigned long long>(op.offset), op.bytes.size(),
                        op.name.c_str(), op.to.c_str());
        }
    }
    for (std::size_t file = 1; file < g_recorder.sizes.size(); ++file) {
        save.start.files.emplace_back();
        save.start.blocks.emplace_back();
    }
    return save;
}

// Puts the state's files in the empty directory `dir`, a file with two names as one file.
void Materialize(const DiskState& state, const std::string& dir) {
    std::map<int, std::string> first_name;
    for (const auto& [name, file] : state.names) {
        const std::string path = dir + "/" + name;
        const auto found = first_name.find(file);
        if (found == first_name.end()) {
            WriteBytes(path, state.files[file]);
            first_name[file] = path;
        } else {
            EXPECT_EQ(::link(found->second.c_str(), path.c_str()), 0);
        }
    }
}

// The bytes a reader of the format reads: up to the first Ctrl-Z.
std::string PlainReaderSees(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\x1A'));
}

struct Change {
    const char* name;
    std::size_t old_lines;
    std::size_t new_lines;
};

struct Tally {
    int states = 0;
    int neither = 0;        // the program loads neither catalogue, or keeps bytes aside
    int plain_neither = 0;  // a plain reader sees neither, once the new Ctrl-Z is on the disk
    int resave_wrong = 0;   // the save after that start does not leave what it wrote
};

Tally CheckStates(const RecordedSave& save, Model model, const std::string& old_bytes,
                  const std::string& new_bytes, std::vector<std::string>& failures) {
    // The Ctrl-Z that ends the new lines in place, when the save writes one.
    std::optional<std::size_t> end_mark;
    for (std::size_t i = 0; i < save.ops.size(); ++i) {
        const Op& op = save.ops[i];
        if (op.kind == Op::kData && op.bytes == "\x1A" && op.offset == new_bytes.size()) {
            end_mark = i;
        }
    }
    Tally tally;
    for (const DiskState& state : CrashStates(save.start, save.ops, model, end_mark)) {
        ++tally.states;
        ScratchDir dir;
        Materialize(state, dir.Path());
        const std::string path = dir.File(kCatalogueFileName);
        const std::string bytes = ReadBytes(path);
        const std::string what = std::to_string(bytes.size()) + " bytes on the disk";
        CatalogueList list;
        LoadedFile loaded;
        LoadCatalogueAt(FileLocation(path), list, &loaded);
        const std::string loaded_bytes = SavedBytes(list);
        if ((loaded_bytes != old_bytes && loaded_bytes != new_bytes) || loaded.dropped_bytes) {
            ++tally.neither;
            failures.push_back(what + ": the program loads " + std::to_string(list.Count()) +
                               " lines" +
                               (loaded.dropped_bytes ? " and keeps the file aside" : ""));
        }
        const bool mark_on_disk = !end_mark || state.watched;
        const std::string plain = PlainReaderSees(bytes);
        if (mark_on_disk && plain != old_bytes && plain != new_bytes) {
            ++tally.plain_neither;
            failures.push_back(what + ": a plain reader sees " + std::to_string(plain.size()) +
                               " bytes, neither catalogue");
        }
        // The next save from there leaves exactly what it wrote, with nothing beside.
        CatalogueList next;
        LoadCatalogueFromBytes(next, SortedCatalogueBytes(30, 9));
        try {
            SaveCatalogue(next, path);
            if (ReadBytes(path) != SavedBytes(next)) {
                ++tally.resave_wrong;
                failures.push_back(what + ": the next save leaves other bytes");
            }
        } catch (const CatalogueError& e) {
            ++tally.resave_wrong;
            failures.push_back(what + ": the next save fails: " + e.what());
        }
    }
    return tally;
}

struct Road {
    const char* name;
    bool in_place;
    const char* disk;  // a file system of this type on a loop image, else the scratch folder
};

void PrintTo(const Road& road, std::ostream* out) {
    *out << road.name;
}

class PowerCut : public testing::TestWithParam<Road> {};

TEST_P(PowerCut, EveryStateReadsAsTheOldOrTheNewCatalogue) {
    const Road road = GetParam();
    const Change changes[] = {{"grow", 80, 150}, {"shrink", 150, 80}, {"same size", 120, 120}};
    for (const Change& change : changes) {
        const std::string old_bytes = SortedCatalogueBytes(change.old_lines, 1);
        const std::string new_bytes = SortedCatalogueBytes(change.new_lines, 2);
        ScratchDir dir;
        std::optional<LoopDisk> disk;
        std::string home = dir.Path();
        if (road.disk != nullptr) {
            disk.emplace(dir, road.disk, "256M", "");
            if (!disk->Mounted()) {
                GTEST_SKIP() << disk->Reason();
            }
            home = disk->Path();
        }
        const RecordedSave save = RecordSave(home, old_bytes, new_bytes, road.in_place);
        ASSERT_EQ(ReadBytes(home + "/" + kCatalogueFileName), new_bytes);
        for (const Model model : {Model::kOrdered, Model::kWeak}) {
            const char* model_name = model == Model::kOrdered ? "ordered" : "weak";
            SCOPED_TRACE(std::string(change.name) + ", " + model_name);
            std::vector<std::string> failures;
            const Tally tally = CheckStates(save, model, old_bytes, new_bytes, failures);
            std::printf(
                "%s, %s, %s model: %d states; the program reads neither in %d, a plain "
                "reader in %d; the next save wrong in %d\n",
                road.name, change.name, model_name, tally.states, tally.neither,
                tally.plain_neither, tally.resave_wrong);
            for (const std::string& failure : failures) {
                ADD_FAILURE() << failure;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, PowerCut,
                         testing::Values(Road{"rename", false, nullptr},
                                         Road{"in place", true, nullptr},
                                         Road{"in place on btrfs", true, "btrfs"}),
                         [](const testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.disk != nullptr ? "InPlaceOnBtrfs"
                                                : info.param.in_place      ? "InPlace"
                                                                           : "Rename");
                         });

// Takes the free space of the file system at `dir` but about `room` bytes with files of
// reserved blocks named filler-N; false when it cannot.
bool FillAllBut(const std::string& dir, std::uint64_t room) {
    const std::string keep = dir + "/keep";
    int fd = ::open(keep.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::fallocate(fd, 0, 0, static_cast<off_t>(room)) != 0) {
        return false;
    }
    ::close(fd);
    int n = 0;
    for (off_t size = off_t{1} << 30; size >= 4096;) {
        const std::string filler = dir + "/filler-" + std::to_string(n);
        fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0) {
            break;
        }
        const bool took = ::fallocate(fd, 0, 0, size) == 0;
        ::close(fd);
        if (took) {
            ++n;
        } else {
            ::unlink(filler.c_str());
            size /= 2;
        }
    }
    ::unlink(keep.c_str());
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
    return true;
}

void RemoveFillers(const std::string& dir) {
    for (const std::string& name : DirectoryEntries(dir)) {
        if (name.rfind("filler-", 0) == 0) {
            ::unlink((dir + "/" + name).c_str());
        }
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
}

struct DiskCase {
    const char* name;
    const char* type;
    const char* size;
    const char* mount_options;
    bool reflinked;  // the catalogue is a reflinked copy of another file
    bool quota;      // a quota group of the file and `room`, else a disk that full
    double room;     // free room, in catalogues
    bool saved;      // the save goes through, else the disk (or the quota) full and the old file
};

void PrintTo(const DiskCase& c, std::ostream* out) {
    *out << c.name;
}

class FullDisk : public testing::TestWithParam<DiskCase> {};

// The catalogue, with a second name so that it is rewritten in place, on a disk with little
// room: the save is whole, or it says the disk (or the quota) is full and the file is the old one
// byte for byte; either way the next save with room to spare is whole.
TEST_P(FullDisk, TheFileIsTheOldOrTheNewOneAndTheErrorTrue) {
    const DiskCase& c = GetParam();
    ScratchDir dir;
    LoopDisk disk(dir, c.type, c.size, "");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string old_bytes = SortedCatalogueBytes(40'000, 1);  // 2.4 MB
    CatalogueList list;
    LoadCatalogueFromBytes(list, SortedCatalogueBytes(40'000, 2));
    std::string home = disk.Path();
    if (c.quota) {
        home = disk.File("volume");
        if (!Shell("btrfs quota enable " + Quoted(disk.Path())) ||
            !Shell("btrfs subvolume create " + Quoted(home))) {
            GTEST_SKIP() << "no btrfs quota groups here";
        }
    }
    const std::string path = home + "/" + kCatalogueFileName;
    if (c.reflinked) {
        WriteBytes(home + "/copie.txt", old_bytes);
        if (!Shell("cp --reflink=always " + Quoted(home + "/copie.txt") + " " + Quoted(path))) {
            GTEST_SKIP() << "no reflinked copy on this " << c.type;
        }
    } else {
        WriteBytes(path, old_bytes);
    }
    ASSERT_EQ(::link(path.c_str(), (home + "/" + kOtherName).c_str()), 0);
    ASSERT_TRUE(Shell("sync"));
    const auto room = static_cast<std::uint64_t>(c.room * static_cast<double>(old_bytes.size()));
    if (c.quota) {
        ASSERT_TRUE(Shell("btrfs qgroup limit " + std::to_string(old_bytes.size() + room) + " " +
                          Quoted(home)));
    } else {
        ASSERT_TRUE(FillAllBut(home, room));
    }
    const std::vector<std::string> names = DirectoryEntries(home);
    try {
        SaveCatalogue(list, path);
        EXPECT_TRUE(c.saved) << "saved, with the room for it at most";
        EXPECT_TRUE(ReadBytes(path) == SavedBytes(list)) << "the save is not whole";
    } catch (const FileError& e) {
        EXPECT_FALSE(c.saved) << e.what();
        // A quota group says it is the quota, not the disk, that is full.
        EXPECT_EQ(e.Code(), c.quota ? failure::kQuotaReached : failure::kDiskFull) << e.what();
        EXPECT_TRUE(ReadBytes(path) == old_bytes)
            << "the old catalogue is not whole: " << ReadBytes(path).size() << " bytes";
    }
    EXPECT_EQ(DirectoryEntries(home), names);
    if (c.quota) {
        ASSERT_TRUE(Shell("btrfs qgroup limit none " + Quoted(home)));
    } else {
        RemoveFillers(home);
    }
    SaveCatalogue(list, path);
    EXPECT_TRUE(ReadBytes(path) == SavedBytes(list));
    EXPECT_TRUE(ReadBytes(home + "/" + kOtherName) == SavedBytes(list));
}

const DiskCase kDiskCases[] = {
    {"Btrfs", "btrfs", "256M", "", false, false, 1.5, false},
    {"BtrfsRoomForBoth", "btrfs", "256M", "", false, false, 2.8, true},
    {"XfsReflinkedCopy", "xfs", "320M", "", true, false, 1.5, false},
    {"XfsReflinkedCopyRoomForBoth", "xfs", "320M", "", true, false, 2.8, true},
    {"BtrfsQuotaGroup", "btrfs", "256M", "", false, true, 1.2, false},
    {"BtrfsQuotaGroupRoomForBoth", "btrfs", "256M", "", false, true, 2.8, true},
    {"Ext4NoCopyOnWrite", "ext4", "64M", "", false, false, 1.5, true},
};

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk, testing::ValuesIn(kDiskCases),
                         [](const testing::TestParamInfo<DiskCase>& info) {
                             return std::string(info.param.name);
                         });

// The file system shut down at once (its shutdown ioctl, the log not flushed) just before
// one of the save's flushes, after another program flushed a file of its own, which commits
// what the file system's log holds by then: the next start reads the old or the new
// catalogue, keeps nothing aside, and its save is whole. Every flush of the save is tried.
struct ShutdownCase {
    const char* name;
    const char* type;
    const char* size;
    const char* mount_options;
};

void PrintTo(const ShutdownCase& c, std::ostream* out) {
    *out << c.name;
}

class ShutDown : public testing::TestWithParam<ShutdownCase> {};

TEST_P(ShutDown, BeforeAnyFlushTheNextStartReadsTheOldOrTheNewCatalogue) {
    const ShutdownCase& c = GetParam();
    ScratchDir dir;
    LoopDisk disk(dir, c.type, c.size, c.mount_options);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = disk.File(kCatalogueFileName);
    const std::string old_bytes = SortedCatalogueBytes(15'000, 1);
    CatalogueList list;
    LoadCatalogueFromBytes(list, SortedCatalogueBytes(20'000, 2));
    const std::string new_bytes = SavedBytes(list);
    int reads_old = 0;
    int reads_new = 0;
    for (int cut = 0;; ++cut) {
        SCOPED_TRACE("shut down before flush " + std::to_string(cut));
        ::unlink(disk.File(kOtherName).c_str());
        WriteBytes(path, old_bytes);
        ASSERT_EQ(::link(path.c_str(), disk.File(kOtherName).c_str()), 0);
        ASSERT_TRUE(Shell("sync"));
        const int root = ::open(disk.Path().c_str(), O_RDONLY | O_DIRECTORY);
        bool shut = false;
        int error = 0;
        g_recorder = Recorder{};
        g_recorder.before_flush = [&](int flush) {
            if (flush != cut || shut) {
                return;
            }
            shut = true;
            WriteBytes(disk.File("autre.bin"), "another program's file");
            const int other = ::open(disk.File("autre.bin").c_str(), O_RDONLY);
            __real_fsync(other);
            ::close(other);
            std::uint32_t flags = 2;  // the log not flushed
            if (::ioctl(root, _IOR('X', 125, std::uint32_t), &flags) != 0) {
                error = errno;
            }
        };
        g_recorder.on = true;
        try {
            SaveCatalogue(list, path);
        } catch (const CatalogueError&) {
        }
        g_recorder.on = false;
        ::close(root);
        if (error != 0) {
            GTEST_SKIP() << "this " << c.type << " cannot be shut down: " << std::strerror(error);
        }
        if (!shut) {
            ASSERT_GT(cut, 0);
            EXPECT_TRUE(ReadBytes(path) == new_bytes);
            break;
        }
        ASSERT_TRUE(disk.Remount());
        const std::string bytes = ReadBytes(path);
        CatalogueList loaded;
        LoadedFile found;
        LoadCatalogueAt(FileLocation(path), loaded, &found);
        const std::string loaded_bytes = SavedBytes(loaded);
        EXPECT_TRUE(loaded_bytes == old_bytes || loaded_bytes == new_bytes)
            << bytes.size() << " bytes on the disk load as " << loaded.Count() << " lines";
        EXPECT_FALSE(found.dropped_bytes) << bytes.size() << " bytes on the disk";
        (loaded_bytes == old_bytes ? reads_old : reads_new) += 1;
        if (bytes.size() > new_bytes.size() && bytes[new_bytes.size()] == '\x1A') {
            EXPECT_TRUE(PlainReaderSees(bytes) == new_bytes) << "a plain reader sees a mix";
        }
        SaveCatalogue(list, path);
        EXPECT_TRUE(ReadBytes(path) == new_bytes);
    }
    std::printf("%s: the next start read the old catalogue %d times, the new %d times\n", c.name,
                reads_old, reads_new);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ShutDown,
    testing::Values(ShutdownCase{"Ext4Writeback", "ext4", "64M", "data=writeback"},
                    ShutdownCase{"Ext4Ordered", "ext4", "64M", ""},
                    ShutdownCase{"Xfs", "xfs", "320M", ""}),
    [](const testing::TestParamInfo<ShutdownCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace storage
