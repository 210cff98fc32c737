// A program that ends the ways a program under test can end, for the wine-run exit-code test:
//   exit CODE    ExitProcess(CODE)
//   stub         dies as a call of one of Wine's unimplemented functions does (the same exception,
//                with the module and function names Wine's stub passes along)
//   fault        dies of an unhandled access violation
//   wait TOKEN   waits until it is ended (TOKEN names it on the Unix process list)
//   desktop      uses the prefix's desktop (Wine starts the desktop's process, explorer.exe, for the
//                first program that does), says so, and ends at the end of its input
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Wine's exception for a function it lists but does not implement.
const DWORD kWineStubException = 0x80000100;

void DieInStub() {
  static const char kModule[] = "kvprobe.dll";
  static const char kFunction[] = "KvUnimplementedCall";
  const ULONG_PTR names[] = {reinterpret_cast<ULONG_PTR>(kModule), reinterpret_cast<ULONG_PTR>(kFunction)};
  RaiseException(kWineStubException, EXCEPTION_NONCONTINUABLE, 2, names);
}

// Held in a variable so the compiler cannot see the write is to nowhere.
volatile ULONG_PTR g_nowhere = 0x10;

void DieOfFault() {
  *reinterpret_cast<volatile int*>(g_nowhere) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime's own filter would turn these into exits of its choosing; the test wants Wine's.
  SetUnhandledExceptionFilter(nullptr);
  if (argc == 3 && !strcmp(argv[1], "exit")) ExitProcess(static_cast<UINT>(strtoul(argv[2], nullptr, 0)));
  if (argc == 2 && !strcmp(argv[1], "stub")) DieInStub();
  if (argc == 2 && !strcmp(argv[1], "fault")) DieOfFault();
  if (argc == 3 && !strcmp(argv[1], "wait")) {
    printf("waiting\n");
    fflush(stdout);
    Sleep(INFINITE);
  }
  if (argc == 2 && !strcmp(argv[1], "desktop")) {
    if (!GetDesktopWindow()) return 3;
    printf("desktop\n");
    fflush(stdout);
    char line[16];
    while (fgets(line, sizeof line, stdin)) {
    }
    return 0;
  }
  fprintf(stderr, "usage: kv_exit_probe exit CODE | stub | fault | wait TOKEN | desktop\n");
  return 2;
}
