// The fixtures' Windows side: the temporary directory and its name rule,
// removal that never follows a link out of the sandbox, exact file bytes at
// non-ASCII paths, and the tool started from its backslash path while
// settings.json carries the slash form.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "cases/tool_runs.hpp"
#include "fixtures/tool_path.hpp"
#include "fixtures/files.hpp"
#include "fixtures/inbox.hpp"
#include "fixtures/sandbox.hpp"
#include "harness/core/wide.hpp"
#include "tests/support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The raw bytes of a file, read past every library layer.
std::string raw_bytes(const fs::path& path) {
    // The open shares reading only, so it fails while a writer still holds the file; the marker
    // text returned then turns up as a mismatch in the calling test.
    const HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    ::CloseHandle(file);
    return content;
}

// The reparse data of a junction (a mount point) to `target`, as
// FSCTL_SET_REPARSE_POINT takes it; junctions need no privilege.
bool make_junction(const fs::path& link, const fs::path& target) {
    // The reparse point is set on a directory that has to exist and be empty, so it is made first;
    // a link path already in use makes this fail.
    if (!::CreateDirectoryW(link.wstring().c_str(), nullptr)) return false;
    // The substitute name is what the system follows and needs the NT prefix, so target must be
    // absolute; the print name is only for display.
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // Eight header bytes, four 16-bit name fields, then both names with their terminators. For the
    // target C:\t the substitute has 8 characters and the print name 4, so path_bytes is
    // (8+1+4+1)*2 = 28 and the buffer 44. The vector starts zeroed, which leaves the reserved
    // bytes 6 and 7 at 0.
    std::vector<unsigned char> buffer(8 + 8 + path_bytes);
    // Little-endian; only the low 16 bits are kept. 300 (0x012C) is stored as 2C 01.
    auto put16 = [&buffer](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<unsigned char>(value & 0xFF);
        buffer[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, 8 + path_bytes);                                            // ReparseDataLength
    put16(8, 0);                                                         // SubstituteNameOffset
    put16(10, substitute.size() * sizeof(wchar_t));                      // SubstituteNameLength
    // Offsets count from byte 16, where the names begin. This one takes in the substitute's
    // terminator (18 in the example above), which the length before it leaves out (16).
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));                // PrintNameOffset
    put16(14, print.size() * sizeof(wchar_t));                           // PrintNameLength
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    // A directory can be opened only with the backup flag; the reparse flag opens the directory
    // itself rather than following a link.
    const HANDLE dir = ::CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const BOOL set = ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       nullptr, 0, &returned, nullptr);
    ::CloseHandle(dir);
    // The handle shares nothing, so it has to be closed before the directory can be removed; the
    // removal leaves no half-made link behind.
    if (!set) ::RemoveDirectoryW(link.wstring().c_str());
    return set != 0;
}

// Without administrator rights this works only where Windows allows it, for example in developer
// mode; false then tells the caller to do without.
bool make_directory_symlink(const fs::path& link, const fs::path& target) {
    return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

TEST(WindowsSandbox, LivesDirectlyInTheUsersTemporaryDirectory) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    ASSERT_GT(length, 0u);
    fs::path expected(std::wstring(buffer, length));
    EXPECT_EQ(fixtures::temp_root(), expected.parent_path()) << "the root is the temporary directory, no final '\\'";

    const fixtures::Sandbox first = fixtures::make_sandbox();
    const fixtures::Sandbox second = fixtures::make_sandbox();
    EXPECT_NE(first.path().native(), second.path().native());
    const std::regex name_pattern(R"(\.tmp[A-Za-z0-9]{6})");
    for (const fixtures::Sandbox* sandbox : {&first, &second}) {
        const fs::path home = sandbox->path();
        EXPECT_EQ(home.parent_path(), fixtures::temp_root());
        EXPECT_TRUE(std::regex_match(home.filename().string(), name_pattern)) << home;
        EXPECT_NE(home.string().find('\\'), std::string::npos) << "a native path: " << home;
    }
}

TEST(WindowsSandbox, ReleaseRemovesLinksButNeverWhatTheyPointAt) {
    // Declared outside the inner block, so it outlives the sandbox and can show whether the
    // removal went through a link.
    const auto outside = hc_test::ScratchDir();
    const fs::path kept = outside.path() / "keep.txt";
    ASSERT_TRUE(fixtures::write_file(kept, "keep"));
    fs::path home;
    int links = 0;
    {
        // The sandbox is removed at the end of this block, while the links that could be made
        // still lead outside.
        auto sandbox = fixtures::build_sandbox(fixtures::temp_root(), "C:\\tools\\vesk.exe");
        ASSERT_TRUE(sandbox.has_value()) << sandbox.error().describe();
        home = sandbox->path();
        links += make_junction(home / ".ryx" / "junction", outside.path()) ? 1 : 0;
        links += make_directory_symlink(home / ".claude" / "dir-link", outside.path()) ? 1 : 0;
        // Windows normally refuses to delete a file marked read-only, so the removal has to deal
        // with that as well.
        const fs::path read_only = home / ".ryx" / "read-only.txt";
        ASSERT_TRUE(fixtures::write_file(read_only, "x"));
        ::SetFileAttributesW(read_only.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (links == 0) GTEST_SKIP() << "this system makes neither junctions nor directory links";
    EXPECT_EQ(::GetFileAttributesW(home.wstring().c_str()), INVALID_FILE_ATTRIBUTES) << home << " is still there";
    EXPECT_EQ(raw_bytes(kept), "keep");
}

TEST(WindowsFiles, WriteExactBytesAtNonAsciiPaths) {
    const auto scratch = hc_test::ScratchDir();
    const fs::path dir = scratch.path() / fs::path(u8"\u00e9t\u00e9 \u65e5\u672c") / "inbox";
    ASSERT_TRUE(fixtures::create_dirs(dir));
    const fs::path file = dir / fs::path(u8"caf\u00e9.json");
    // UTF-8 without a byte-order mark, "\n" never turned into "\r\n".
    const std::string content = "{\"a\":\"caf\xc3\xa9\"}\nline\r\nlast";
    ASSERT_TRUE(fixtures::write_file(file, content));
    // Read first past the library and then through it: a conversion done by both its writer and
    // its reader would cancel out in the second check alone.
    EXPECT_EQ(raw_bytes(file), content);
    EXPECT_EQ(fixtures::read_file(file).value_or("<error>"), content);
    EXPECT_TRUE(fixtures::Path(file).exists());
    EXPECT_FALSE(fixtures::Path(dir / "missing").exists());

    ASSERT_TRUE(fixtures::write_file(dir / fs::path(u8"\u00fc.msg"), ""));
    ASSERT_TRUE(fixtures::write_file(dir / "b.MSG", ""));
    // Of the two message files just one counts, so the extension is matched by case, though
    // Windows file names normally ignore it. The fallback 99 makes an error a mismatch.
    EXPECT_EQ(fixtures::count_inbox_messages(dir.parent_path()).value_or(99), 1u);
}

TEST(WindowsFiles, ErrorsCarryTheWindowsCodeAndThePath) {
    const auto scratch = hc_test::ScratchDir();
    // The parent directory is missing, not just the file, hence ERROR_PATH_NOT_FOUND (3) rather
    // than ERROR_FILE_NOT_FOUND (2).
    const fs::path missing = scratch.path() / "no-such-dir" / "file.txt";
    auto written = fixtures::write_file(missing, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, harness::Error::Kind::windows);
    EXPECT_EQ(written.error().code, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(written.error().path, missing.string());
    EXPECT_TRUE(written.error().describe().starts_with("os error 3 (not found): ")) << written.error().describe();
}

TEST(WindowsToolPath, TheToolStartsFromItsBackslashPathWhileSettingsCarryTheSlashForm) {
    const std::string native = fixtures::tool_exe_path;
    ASSERT_NE(native.find('\\'), std::string::npos) << native;
    ASSERT_EQ(native.find('/'), std::string::npos) << native;
    std::string slash = native;
    for (char& c : slash)
        if (c == '\\') c = '/';

    const fixtures::Sandbox sandbox = fixtures::make_sandbox();
    // The probe child stands in for the tool: it reports how it was started
    // and what settings.json holds.
    const driver::ToolRunResult result = cases::run_hook_check(sandbox.path(), "probe-session");
    ASSERT_EQ(result.code, 0) << result.stderr;
    // argv0 must be the backslash path and both settings values the slash form, for example
    // C:\t\vesk.exe beside C:/t/vesk.exe.
    EXPECT_EQ(result.stdout, "argv0:" + native + "\nsettings:{\"env\":{\"VESK\":\"" + slash + "\",\"LIVE\":\"" +
                                 slash + " live\"},\"hooks\":{}}\n");
}

}  // namespace
