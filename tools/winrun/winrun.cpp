// kv_winrun PROGRAM [ARGUMENTS...]: the Windows side of wine-run. Starts PROGRAM with the rest of
// its own command line untouched, waits for it and ends with its exit code.
//
// A Unix exit status keeps only the low 8 bits of a Windows exit code, so a program that dies of an
// exception whose low byte is zero (Wine's "unimplemented function" is 0x80000100) would read as
// success. A code that does not fit in 8 bits is therefore said on stderr and ends the launcher with
// 255: never 0, and never a small code a test might expect. A caller that needs the whole code (a
// program's own codes above 255) names a file in KV_WINRUN_EXIT_CODE_FILE; it receives the code.
//
// kv_winrun --hold-desktop: opens the prefix's desktop, says "holding" and waits until it is ended
// (wine-run --hold-desktop, below).
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

namespace {

class CHandle {
public:
  explicit CHandle(HANDLE handle = nullptr) : m_handle(handle) {}
  ~CHandle() { if (m_handle && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle); }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;
  HANDLE get() const { return m_handle; }
private:
  HANDLE m_handle;
};

// Past one argument of a command line, by the rules CommandLineToArgvW splits it with.
const wchar_t* SkipArgument(const wchar_t* p) {
  while (*p == L' ' || *p == L'\t') ++p;
  bool quoted = false;
  for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
    if (*p == L'\\') {
      const wchar_t* q = p;
      while (*q == L'\\') ++q;
      if (*q == L'"' && ((q - p) % 2 == 1)) { p = q; continue; }  // an escaped quote
      p = q - 1;
    } else if (*p == L'"') {
      quoted = !quoted;
    }
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

// Wine hands over a Unix path as it was given; CreateProcess wants the DOS form.
bool DosPath(const wchar_t* program, wchar_t* out, size_t size) {
  if (program[0] != L'/') {
    wcsncpy(out, program, size - 1);
    out[size - 1] = 0;
    return true;
  }
  typedef WCHAR* (CDECL *DosNameFn)(const char*);
  auto toDos = reinterpret_cast<DosNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  char unixPath[MAX_PATH * 4];
  if (!toDos || !WideCharToMultiByte(CP_UTF8, 0, program, -1, unixPath, sizeof unixPath, nullptr, nullptr))
    return false;
  WCHAR* dos = toDos(unixPath);
  if (!dos) return false;
  wcsncpy(out, dos, size - 1);
  out[size - 1] = 0;
  HeapFree(GetProcessHeap(), 0, dos);
  return true;
}

void Inheritable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle && handle != INVALID_HANDLE_VALUE) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

int Fail(const char* what, DWORD error) {
  fprintf(stderr, "kv_winrun: %s (error %lu)\n", what, static_cast<unsigned long>(error));
  return 255;
}

// Wine answers ERROR_INTERNAL_ERROR when the new process ended before its Unix side told the
// wineserver it was ready, and it tells that before the first Windows instruction of the process
// (ntdll's loader and the program's own code run after it). Under load a start ends so about once
// in a few thousand, without a word on stderr or from the kernel; the cause is inside Wine. Nothing
// of the program has run, so the start is made again, each time said on stderr; any other failure
// ends the run at once.
const int kStartAttempts = 3;

bool StartProgram(wchar_t* commandLine, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &process))
      return true;
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) {
      SetLastError(error);
      return false;
    }
    fprintf(stderr, "kv_winrun: the program's process ended before Wine had started it (error %lu); "
                    "starting it again\n", static_cast<unsigned long>(error));
    Sleep(200 * attempt);
  }
}

void RecordExitCode(DWORD code) {
  wchar_t given[MAX_PATH * 2];
  const DWORD length = GetEnvironmentVariableW(L"KV_WINRUN_EXIT_CODE_FILE", given, MAX_PATH * 2);
  wchar_t path[MAX_PATH * 2];
  if (length == 0 || length >= MAX_PATH * 2 || !DosPath(given, path, MAX_PATH * 2)) return;
  CHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "kv_winrun: cannot write the exit code file (error %lu)\n", GetLastError());
    return;
  }
  char text[16];
  const int size = snprintf(text, sizeof text, "%lu\n", static_cast<unsigned long>(code));
  DWORD written = 0;
  WriteFile(file.get(), text, static_cast<DWORD>(size), &written, nullptr);
}

// Wine starts the desktop's process (explorer.exe /desktop) from the first program that needs the
// desktop, and that process keeps the program's standard error, both its Unix descriptor and its
// handle, until the desktop closes: a second after its last user has gone. A test's output then
// stays open after its program has ended for as long as other programs of the prefix use the
// desktop, and its caller waits for it. Started with no test's output, the holder opens the desktop
// first and keeps it open, so that no program under test ever starts its process. User32 is loaded
// here only: a launcher that linked it would itself count as a user of the desktop.
int HoldDesktop() {
  typedef HWND (WINAPI *DesktopWindowFn)();
  HMODULE user32 = LoadLibraryW(L"user32.dll");
  auto desktopWindow =
      user32 ? reinterpret_cast<DesktopWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDesktopWindow")))
             : nullptr;
  if (!desktopWindow || !desktopWindow()) return Fail("cannot open the desktop", GetLastError());
  printf("holding\n");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Fail("no program given", ERROR_BAD_ARGUMENTS);
  if (argc == 2 && !wcscmp(argv[1], L"--hold-desktop")) return HoldDesktop();
  const wchar_t* rest = SkipArgument(SkipArgument(GetCommandLineW()));
  wchar_t program[MAX_PATH * 2];
  if (!DosPath(argv[1], program, MAX_PATH * 2)) return Fail("cannot name the program for Windows", ERROR_BAD_PATHNAME);
  size_t length = wcslen(program) + wcslen(rest) + 4;
  wchar_t* commandLine = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, length * sizeof(wchar_t)));
  if (!commandLine) return Fail("out of memory", ERROR_OUTOFMEMORY);
  _snwprintf(commandLine, length, L"\"%ls\" %ls", program, rest);
  commandLine[length - 1] = 0;

  // Ending the launcher (a test's timeout kills it) must end the program too, as it did when the
  // program was Wine's process itself; the program's own children stay outside, as they were.
  CHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  if (job.get()) SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  Inheritable(STD_INPUT_HANDLE);
  Inheritable(STD_OUTPUT_HANDLE);
  Inheritable(STD_ERROR_HANDLE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!StartProgram(commandLine, startup, process)) return Fail("cannot start the program", GetLastError());
  CHandle child(process.hProcess), thread(process.hThread);
  if (job.get()) AssignProcessToJobObject(job.get(), child.get());
  ResumeThread(thread.get());
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.get(), &code);
  RecordExitCode(code);
  if (code <= 255) return static_cast<int>(code);
  fprintf(stderr, "kv_winrun: %ls ended with exit code 0x%08lX\n", program, static_cast<unsigned long>(code));
  return 255;
}
