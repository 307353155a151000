#include "harness/core/tree_removal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "harness/core/tree_removal_walk.hpp"
#include "harness/core/unique_fd.hpp"

namespace harness {

namespace {

using tree_walk::open_directory;

constexpr int removal_attempts = 4;
// How often a removal that ran out of descriptors waits for some to be given
// back (5 ms each) before it gives up.
constexpr int descriptor_waits = 200;

// Gives the owner rwx on `name` (relative to `parent_fd`) when it is a
// directory and not a link to one. Never by a name that could follow a link
// swapped in meanwhile: a process the tool left behind may still be at work.
void give_owner_rights(int parent_fd, const char* name) {
    struct stat info{};
    if (::fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) return;
    if ((info.st_mode & S_IRWXU) == S_IRWXU) return;
    const mode_t wanted = (info.st_mode & 07777) | S_IRWXU;
    // The no-follow form needs /proc on Linux. Without it, through a
    // descriptor opened without following a link (which needs read rights:
    // a directory of mode 000 then stays, and its error is reported).
    if (::fchmodat(parent_fd, name, wanted, AT_SYMLINK_NOFOLLOW) == 0) return;
    const UniqueFd fd = open_directory(parent_fd, name);
    if (fd.get() >= 0) ::fchmod(fd.get(), wanted);
}

bool out_of_descriptors(int code) { return code == EMFILE || code == ENFILE; }

// The general removal. It holds at most three descriptors at any time,
// whatever the depth: the tree's top, the directory being emptied, and one
// more while listing it, stepping down or back up (back up by walking from
// the top again, never by "..", which a directory moved meanwhile would lead
// out of the tree). Rights the tool took away are given back on the way down.
// An entry that cannot be removed is passed over, so the walk always ends;
// the error is the first one met.
class GeneralRemoval final : tree_walk::EntryVisitor {
public:
    explicit GeneralRemoval(const std::filesystem::path& path) : path_(path) {}

    // 0, or the errno value of the first failure.
    int run() {
        struct stat info{};
        if (::lstat(path_.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISDIR(info.st_mode)) return ::unlink(path_.c_str()) == 0 || errno == ENOENT ? 0 : errno;
        give_owner_rights(AT_FDCWD, path_.c_str());
        top_ = open_directory(AT_FDCWD, path_.c_str());
        if (top_.get() < 0) return errno;
        levels_.push_back({});
        while (step()) {
        }
        top_.reset();
        current_.reset();
        if (failure_ != 0) return failure_;
        return ::rmdir(path_.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    }

private:
    struct Level {
        std::string name;                  // this directory's name in its parent ("" for the top)
        std::vector<std::string> passed;   // entries here that could not be removed
    };

    int current_fd() const { return levels_.size() == 1 ? top_.get() : current_.get(); }

    void note(int code) {
        if (failure_ == 0) failure_ = code;
    }

    bool passed_over(std::string_view name) const {
        for (const std::string& passed : levels_.back().passed)
            if (passed == name) return true;
        return false;
    }

    // Removes the entry if it can; a directory that is not empty becomes the
    // one to go down into, once the listing has let go of its descriptor.
    bool visit(const char* name, bool maybe_directory) override {
        const int fd = current_fd();
        if (passed_over(name)) return true;
        if (::unlinkat(fd, name, 0) == 0 || errno == ENOENT) return true;
        // Some systems say EPERM for a directory; when the listing said
        // it was none, that error is the entry's own.
        const bool directory = errno == EISDIR || (errno == EPERM && maybe_directory);
        if (!directory) {
            pass_over(name, errno);
            return true;
        }
        if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) return true;
        if (errno == ENOENT) return true;
        child_name_ = name;
        return false;
    }

    // Lists the current directory from its start, removing what it can; goes
    // down into the first directory that is not empty. Then, once one is
    // empty, back up, removing it. False when the top is empty (or given up).
    bool step() {
        child_name_.clear();
        const int listed = tree_walk::for_each_entry(current_fd(), listing_.get(), *this);
        if (listed != 0) note(listed);
        if (child_name_.empty()) return up();
        give_owner_rights(current_fd(), child_name_.c_str());
        UniqueFd child = open_directory(current_fd(), child_name_.c_str());
        if (child.get() < 0) {
            pass_over(child_name_, errno);
            return true;
        }
        levels_.push_back({std::move(child_name_), {}});
        current_ = std::move(child);
        return true;
    }

    void pass_over(std::string_view name, int code) {
        note(code);
        levels_.back().passed.emplace_back(name);
    }

    // The current directory holds nothing removable any more: go back to its
    // parent and remove it there.
    bool up() {
        if (levels_.size() == 1) return false;
        const std::string name = std::move(levels_.back().name);
        const bool emptied = levels_.back().passed.empty();
        levels_.pop_back();
        current_.reset();
        if (levels_.size() > 1) {
            current_ = reopen_current();
            if (current_.get() < 0) {
                note(errno);
                return false;
            }
        }
        if (!emptied || ::unlinkat(current_fd(), name.c_str(), AT_REMOVEDIR) != 0) {
            if (emptied) note(errno);
            levels_.back().passed.push_back(name);
        }
        return true;
    }

    // Opens the current directory again by walking from the top.
    UniqueFd reopen_current() {
        UniqueFd at;
        for (std::size_t level = 1; level < levels_.size(); ++level) {
            UniqueFd next = open_directory(level == 1 ? top_.get() : at.get(), levels_[level].name.c_str());
            if (next.get() < 0) return next;
            at = std::move(next);
        }
        return at;
    }

    const std::filesystem::path& path_;
    UniqueFd top_;
    UniqueFd current_;
    std::vector<Level> levels_;
    std::string child_name_;
    std::unique_ptr<char[]> listing_{new char[tree_walk::listing_size]};
    int failure_ = 0;
};

}  // namespace

Result<void> remove_tree(const std::filesystem::path& path) {
    if (tree_walk::remove_tree_quickly(path)) return {};
    // Entries appearing while the walk runs are taken by another walk, a few
    // times. Descriptors running out is no reason to give up while others may
    // give theirs back (a worker whose case failed for want of them does so at
    // once): the walk has closed its own when it returns.
    int failure = 0;
    int out_of_fds = 0;
    for (int attempt = 0; attempt < removal_attempts;) {
        failure = GeneralRemoval(path).run();
        if (failure == 0) return {};
        if (out_of_descriptors(failure) && out_of_fds < descriptor_waits) {
            ++out_of_fds;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ++attempt;
    }
    return std::unexpected(Error::from_errno(failure, path.string()));
}

void warn_tree_left(const Error& error) {
    const std::string line = "warning: could not remove directory tree: " + error.describe() + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace harness
