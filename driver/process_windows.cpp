#include "driver/process.hpp"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "harness/core/wide.hpp"

namespace driver {

namespace {

using harness::Error;

// A Windows error named after the call that failed, e.g. "CreateProcessW:
// The system cannot find the file specified.", with the program as its path.
Error call_error(DWORD code, std::string_view call, std::string path = {}) {
    Error error = Error::from_windows(code, std::move(path));
    error.message = std::string(call) + ": " + error.message;
    return error;
}

HANDLE as_handle(void* handle) { return static_cast<HANDLE>(handle); }

void close_handle(void*& handle) {
    if (handle != nullptr) {
        ::CloseHandle(as_handle(handle));
        handle = nullptr;
    }
}

// Owns the pipe handles while spawning, so every early return closes them.
struct PipeSet {
    // [stream][0 = read end, 1 = write end] for stdin, stdout, stderr.
    void* ends[3][2] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
    PipeSet() = default;
    PipeSet(const PipeSet&) = delete;
    PipeSet& operator=(const PipeSet&) = delete;
    ~PipeSet() {
        for (auto& pair : ends)
            for (void*& end : pair) close_handle(end);
    }
};

// Quotes one argument so that the child's C runtime (CommandLineToArgvW
// rules) hands it back unchanged: backslashes are literal except before a
// quote, where they are doubled.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_quoted(line, program);
    for (const std::string& arg : args) {
        line += L' ';
        append_quoted(line, harness::widen(arg));
    }
    return line;
}

// Environment names are case-insensitive on Windows ("Path" and "PATH" are
// one variable).
bool same_name(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

std::wstring_view name_of(std::wstring_view entry) {
    // Entries such as "=C:=C:\dir" keep the current directory of a drive; their
    // name starts with the '='.
    const std::size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals);
}

// The environment block for the child: the harness's own variables with the
// overridden names left out, then the overrides, sorted by name as
// CreateProcess expects. The harness's environment itself is never changed.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::wstring> entries;
    std::vector<std::wstring> override_names;
    for (const auto& [key, value] : overrides) override_names.push_back(harness::widen(key));

    if (wchar_t* inherited = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            const std::wstring_view name = name_of(text);
            const bool overridden = std::any_of(override_names.begin(), override_names.end(),
                                                [&](const std::wstring& key) { return same_name(key, name); });
            if (!overridden) entries.emplace_back(text);
        }
        ::FreeEnvironmentStringsW(inherited);
    }
    for (std::size_t i = 0; i < overrides.size(); ++i)
        entries.push_back(override_names[i] + L"=" + harness::widen(overrides[i].second));

    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring_view left = name_of(a);
        const std::wstring_view right = name_of(b);
        return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                      static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// Serializes the moments in which our pipe ends are inheritable: a child that
// another worker starts meanwhile must not get them, or our reader would not
// see end of file while that other child lives. The explicit handle list
// below already says so; the lock keeps it true where the list is ignored.
std::mutex& inheritance_lock() {
    static std::mutex lock;
    return lock;
}

// Lists exactly the handles the child may inherit.
class InheritList {
public:
    explicit InheritList(HANDLE (&handles)[3]) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

Error read_error(DWORD code, int stream) {
    return call_error(code, stream == 0 ? "read standard output" : "read standard error");
}

// Reads one pipe to its end. ERROR_BROKEN_PIPE is the end: every write end
// is closed.
DWORD drain(HANDLE pipe, std::string& sink) {
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = ::GetLastError();
            return code == ERROR_BROKEN_PIPE ? ERROR_SUCCESS : code;
        }
        if (got == 0) return ERROR_SUCCESS;
        sink.append(buffer, got);
    }
}

// A job that ends every process in it when its last handle closes; the tool
// and whatever it starts belong to it, so ending the job ends them all.
HANDLE create_job() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

// Exit code given to what is left of a tool's job when it is ended.
constexpr UINT ended_exit_code = 1;

void end_job_and_process(HANDLE job, HANDLE process) {
    if (job != nullptr) ::TerminateJobObject(job, ended_exit_code);
    ::TerminateProcess(process, ended_exit_code);
}

}  // namespace

harness::Result<ChildProcess> ChildProcess::spawn(const ProcessSpec& spec) {
    const std::string program = spec.program.string();
    const std::wstring wide_program = spec.program.wstring();
    std::wstring line = command_line(wide_program, spec.args);
    std::wstring environment = environment_block(spec.env_overrides);

    PipeSet pipes;
    for (auto& pair : pipes.ends) {
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        // Not inheritable at birth; only the child's ends become so, briefly.
        if (!::CreatePipe(&read_end, &write_end, nullptr, 0))
            return std::unexpected(call_error(::GetLastError(), "CreatePipe", program));
        pair[0] = read_end;
        pair[1] = write_end;
    }
    HANDLE child_ends[3] = {as_handle(pipes.ends[0][0]), as_handle(pipes.ends[1][1]), as_handle(pipes.ends[2][1])};

    ChildProcess child;
    child.job_ = create_job();
    if (child.job_ == nullptr) return std::unexpected(call_error(::GetLastError(), "CreateJobObjectW", program));
    PROCESS_INFORMATION info{};
    // Started and registered as one step for the interrupt cleanup.
    const auto gate = harness::live_creation_gate();
    {
        const std::lock_guard lock(inheritance_lock());
        for (HANDLE end : child_ends) {
            if (!::SetHandleInformation(end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
                return std::unexpected(call_error(::GetLastError(), "SetHandleInformation", program));
        }
        InheritList inherit(child_ends);
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = child_ends[0];
        startup.StartupInfo.hStdOutput = child_ends[1];
        startup.StartupInfo.hStdError = child_ends[2];
        startup.lpAttributeList = inherit.get();
        // Started suspended so that it is in its job before it can start
        // anything of its own.
        DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED;
        if (inherit.get() != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;
        // The application name is given, so no search path is consulted and
        // the command line only carries the arguments.
        const BOOL started = ::CreateProcessW(wide_program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                              environment.data(), nullptr, &startup.StartupInfo, &info);
        const DWORD code = started ? ERROR_SUCCESS : ::GetLastError();
        // The child's ends close here, so end of file arrives when the child exits.
        for (auto* end : {&pipes.ends[0][0], &pipes.ends[1][1], &pipes.ends[2][1]}) close_handle(*end);
        if (!started) return std::unexpected(call_error(code, "CreateProcessW", program));
    }
    child.process_ = info.hProcess;
    if (!::AssignProcessToJobObject(as_handle(child.job_), info.hProcess)) {
        const DWORD code = ::GetLastError();
        ::TerminateProcess(info.hProcess, ended_exit_code);
        ::CloseHandle(info.hThread);
        child.waited_ = true;
        return std::unexpected(call_error(code, "AssignProcessToJobObject", program));
    }
    HANDLE job = as_handle(child.job_);
    HANDLE process = info.hProcess;
    child.registration_ = harness::register_live(harness::LiveKind::process, [job, process] {
        end_job_and_process(job, process);
        ::WaitForSingleObject(process, INFINITE);
    });
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);

    child.stdin_pipe_ = std::exchange(pipes.ends[0][1], nullptr);
    child.stdout_pipe_ = std::exchange(pipes.ends[1][0], nullptr);
    child.stderr_pipe_ = std::exchange(pipes.ends[2][0], nullptr);
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      job_(std::exchange(other.job_, nullptr)),
      stdin_pipe_(std::exchange(other.stdin_pipe_, nullptr)),
      stdout_pipe_(std::exchange(other.stdout_pipe_, nullptr)),
      stderr_pipe_(std::exchange(other.stderr_pipe_, nullptr)),
      waited_(std::exchange(other.waited_, true)),
      registration_(std::move(other.registration_)) {}

ChildProcess::~ChildProcess() {
    // Closing first lets a child blocked on its input see end of file and one
    // blocked on output see a broken pipe, so the wait below cannot hang on us.
    close_pipes();
    if (process_ != nullptr && !waited_) {
        ::WaitForSingleObject(as_handle(process_), INFINITE);
        registration_.retire([this] { end_job_and_process(as_handle(job_), as_handle(process_)); });
    }
    close_handle(process_);
    // The job ends with its last handle (KILL_ON_JOB_CLOSE).
    close_handle(job_);
}

void ChildProcess::close_pipes() {
    close_handle(stdin_pipe_);
    close_handle(stdout_pipe_);
    close_handle(stderr_pipe_);
}

int ChildProcess::pid() const {
    return process_ != nullptr ? static_cast<int>(::GetProcessId(as_handle(process_))) : -1;
}

bool ChildProcess::has_stdin() const { return stdin_pipe_ != nullptr; }

harness::Result<InputDelivery> ChildProcess::write_stdin(std::string_view bytes) {
    if (stdin_pipe_ == nullptr) return std::unexpected(call_error(ERROR_INVALID_HANDLE, "write to standard input"));
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(as_handle(stdin_pipe_), bytes.data(), chunk, &written, nullptr)) {
            const DWORD code = ::GetLastError();
            // The child closed its input or ended: it need not read it, and
            // what it did instead is for the caller's checks to judge.
            if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE) return InputDelivery::reader_gone;
            return std::unexpected(call_error(code, "write to standard input"));
        }
        bytes.remove_prefix(written);
    }
    return InputDelivery::complete;
}

void ChildProcess::close_stdin() { close_handle(stdin_pipe_); }

harness::Result<CollectedOutput> ChildProcess::read_to_end() {
    CollectedOutput output;
    DWORD results[2] = {ERROR_SUCCESS, ERROR_SUCCESS};
    {
        // Anonymous pipes have no readiness wait, so each pipe gets a reader
        // thread of its own: a child that fills one pipe never waits on us
        // reading the other.
        std::thread readers[2];
        void* pipes[2] = {stdout_pipe_, stderr_pipe_};
        std::string* sinks[2] = {&output.stdout_bytes, &output.stderr_bytes};
        for (int i = 0; i < 2; ++i) {
            if (pipes[i] == nullptr) continue;
            readers[i] = std::thread([&results, i, pipe = as_handle(pipes[i]), sink = sinks[i]] {
                results[i] = drain(pipe, *sink);
            });
        }
        // Once the tool has ended, whatever it left running in its job could
        // hold the pipes open for ever; ending the job closes their write ends,
        // and the readers take what is still buffered and stop.
        if (process_ != nullptr) {
            ::WaitForSingleObject(as_handle(process_), INFINITE);
            if (job_ != nullptr) ::TerminateJobObject(as_handle(job_), ended_exit_code);
        }
        for (std::thread& reader : readers)
            if (reader.joinable()) reader.join();
    }
    close_handle(stdout_pipe_);
    close_handle(stderr_pipe_);
    if (results[0] != ERROR_SUCCESS) return std::unexpected(read_error(results[0], 0));
    if (results[1] != ERROR_SUCCESS) return std::unexpected(read_error(results[1], 1));
    return output;
}

harness::Result<int> ChildProcess::wait() {
    if (process_ == nullptr || waited_) return std::unexpected(call_error(ERROR_INVALID_HANDLE, "WaitForSingleObject"));
    if (::WaitForSingleObject(as_handle(process_), INFINITE) == WAIT_FAILED)
        return std::unexpected(call_error(::GetLastError(), "WaitForSingleObject"));
    DWORD code = 0;
    DWORD exit_error = ERROR_SUCCESS;
    // What the tool left running in its job goes with it.
    registration_.retire([&] {
        if (!::GetExitCodeProcess(as_handle(process_), &code)) exit_error = ::GetLastError();
        if (job_ != nullptr) ::TerminateJobObject(as_handle(job_), ended_exit_code);
    });
    waited_ = true;
    if (exit_error != ERROR_SUCCESS) return std::unexpected(call_error(exit_error, "GetExitCodeProcess"));
    // Two's complement: an exception code such as 0xC0000005 reads negative.
    return static_cast<int>(code);
}

}  // namespace driver
