// Windows form of the child process: CreateProcessW with inherited file
// handles for the output and a UTF-16 environment block, in a job object of
// its own that ends it (and whatever it started) when the job's handle
// closes: when this process ends, however it ends.
#include <windows.h>

#include "platform/child_process.h"
#include "platform/wide_text.h"

namespace tf::platform {

namespace {

// A job that kills its processes when its last handle closes; null when
// the system gives none.
HANDLE killOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The handle is marked inheritable, without which the child could not use it. Reading ignores the
// path and opens NUL, which gives end of file at once; writing empties an existing file.
HANDLE openForChild(const std::string& path, bool writing) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (writing)
    return CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          const ChildOptions& options) {
  std::wstring commandLine = commandLineOf(program, args);
  std::wstring environment;
  for (const auto& entry : options.environment) environment += widen(entry) + L'\0';
  environment += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = openForChild("", false);
  startup.hStdOutput = options.outputFile.empty() ? GetStdHandle(STD_OUTPUT_HANDLE)
                                                  : openForChild(options.outputFile, true);
  startup.hStdError = options.errorFile.empty() ? GetStdHandle(STD_ERROR_HANDLE)
                                                : openForChild(options.errorFile, true);
  PROCESS_INFORMATION process{};
  std::wstring folder = widen(options.folder);
  // Started suspended, so that it is in the job before it can start
  // anything of its own.
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                environment.data(), folder.empty() ? nullptr : folder.c_str(),
                                &startup, &process);
  DWORD error = GetLastError();
  for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h != INVALID_HANDLE_VALUE && h != GetStdHandle(STD_OUTPUT_HANDLE) &&
        h != GetStdHandle(STD_ERROR_HANDLE))
      CloseHandle(h);
  if (!started) return fail("cannot start " + program + ": " + systemMessage(error));
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->id_ = static_cast<long>(process.dwProcessId);
  child->handle_ = process.hProcess;
  HANDLE job = killOnCloseJob();
  if (!job || !AssignProcessToJobObject(job, process.hProcess)) {
    error = GetLastError();
    if (job) CloseHandle(job);
    CloseHandle(process.hThread);
    return fail("cannot tie " + program + " to this process: " + systemMessage(error));
  }
  child->job_ = job;
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  return child;
}

ChildProcess::~ChildProcess() {
  kill();
  if (job_) CloseHandle(job_);
  if (handle_) CloseHandle(handle_);
}

bool ChildProcess::reap(bool wait) {
  if (ended_) return true;
  if (WaitForSingleObject(handle_, wait ? INFINITE : 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  // Read only after the wait has succeeded; a running process would report STILL_ACTIVE as its
  // code.
  GetExitCodeProcess(handle_, &code);
  ended_ = true;
  status_ = static_cast<int>(code);
  return true;
}

bool ChildProcess::running() {
  return !reap(false);
}

int ChildProcess::waitExit(std::chrono::milliseconds limit) {
  if (ended_) return status_;
  if (WaitForSingleObject(handle_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return -1;
  reap(true);
  return status_;
}

void ChildProcess::kill() {
  if (reap(false)) return;
  // 137 is 128 + 9, the status the POSIX form gives for a killed child. Termination is
  // asynchronous, so the reap that follows waits for the actual end.
  TerminateProcess(handle_, 137);
  reap(true);
}

std::vector<std::string> environmentEntries() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  // Entries lie end to end, and an empty one closes the block. Those starting with '=' are the
  // hidden per-drive current folders, not ordinary variables.
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1)
    if (*e != L'=') entries.push_back(narrow(e));
  FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace tf::platform
