// The per-thread structured-exception translator, built from a vectored exception handler.
//
// The platform's run-time library has no translator hook, so a process-wide vectored handler
// (one per image) looks at each error-class exception first. When the thread has a translator
// and the fault belongs to this image, the handler does not handle the exception itself: it
// resumes the thread in a small frame that looks like a call made by the faulting code, and that
// frame calls the translator, which throws. The throw then unwinds through the faulting function
// with its ordinary unwind tables (compiled with -fnon-call-exceptions so that they cover
// trapping instructions), exactly as if the faulting instruction had been a throwing call.
//
// A fault inside another image (a run-time function called with a bad pointer) is translated as
// if the call into that image had thrown, provided no frame of that image has a handler of its
// own: system libraries that probe memory under their own handlers keep doing so.
//
// The handler never writes to the faulting thread's stack: while it runs, the area below the
// faulting stack pointer holds the dispatcher's own records. The redirect frame pushes the return
// address itself after the thread has resumed.
#include "foundation/utils/Win32Exception.h"

#include <cstdlib>

namespace KvUtils {
namespace {

// What the handler saves for the redirect frame; one per thread that has a translator.
struct TranslatorState {
    CONTEXT context;  // first: needs 16-byte alignment, which the heap gives
    EXCEPTION_RECORD record;
    SeTranslatorFunction translator;
};

DWORD g_dwTlsSlot = TLS_OUT_OF_INDEXES;
// The address range of the image that holds this code.
ULONG_PTR g_imageStart = 0;
ULONG_PTR g_imageEnd = 0;
INIT_ONCE g_initOnce = INIT_ONCE_STATIC_INIT;

TranslatorState* ThreadState()
{
    if (g_dwTlsSlot == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<TranslatorState*>(TlsGetValue(g_dwTlsSlot));
}

} // namespace
} // namespace KvUtils

#if defined(__x86_64__)

// The redirect target. kv_se_redirect_stub runs with the faulting stack pointer and the faulting
// frame's return address in rcx; after the push, kv_se_throw_frame is entered exactly as a called
// function would be, and its frame pointer lets the unwinder step back to the faulting frame
// whatever the alignment of the faulting stack pointer was.
extern "C" void kv_se_redirect_stub();
extern "C" void KvRaiseTranslatedException();

asm(R"(
    .text
    .p2align 4
    .globl kv_se_redirect_stub
    .def kv_se_redirect_stub; .scl 2; .type 32; .endef
kv_se_redirect_stub:
    pushq %rcx
    jmp kv_se_throw_frame

    .p2align 4
    .globl kv_se_throw_frame
    .def kv_se_throw_frame; .scl 2; .type 32; .endef
    .seh_proc kv_se_throw_frame
kv_se_throw_frame:
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    andq $-16, %rsp
    subq $32, %rsp
    call KvRaiseTranslatedException
    int3
    .seh_endproc
)");

// Called by the redirect frame: hands copies of the saved record and context to the translator.
extern "C" void KvRaiseTranslatedException()
{
    KvUtils::TranslatorState* state = KvUtils::ThreadState();
    if (state == nullptr) std::abort();
    EXCEPTION_RECORD record = state->record;
    CONTEXT context = state->context;
    EXCEPTION_POINTERS pointers = {&record, &context};
    state->translator(record.ExceptionCode, &pointers);
    // A translator that returns leaves nothing to resume: the fault stays what it was.
    KvUtils::SeTranslatorFunction translator = state->translator;
    state->translator = nullptr;
    RaiseException(record.ExceptionCode, EXCEPTION_NONCONTINUABLE, record.NumberParameters,
                   record.ExceptionInformation);
    state->translator = translator;
}

namespace KvUtils {
namespace {

bool IsInThisImage(DWORD64 address)
{
    return address >= g_imageStart && address < g_imageEnd;
}

// Exceptions the translator sees: error severity, raised by the system (not an application's own
// code such as a C++ throw of another compiler).
bool IsTranslatable(DWORD code)
{
    return (code & 0xF0000000u) == 0xC0000000u && (code & 0x20000000u) == 0;
}

// Steps from the faulting frame up to the first frame of this image. Gives up when a frame of
// another image has its own handler or when no such frame is near.
bool FindOwnFrame(CONTEXT& context)
{
    for (int depth = 0; depth < 64; ++depth) {
        if (IsInThisImage(context.Rip)) return true;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function == nullptr) {
            // A leaf function: the return address is on top of the stack.
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        PVOID handlerData = nullptr;
        DWORD64 establisherFrame = 0;
        if (RtlVirtualUnwind(UNW_FLAG_EHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisherFrame, nullptr) != nullptr) {
            return false;
        }
        if (context.Rip == 0) return false;
    }
    return false;
}

LONG CALLBACK TranslatingHandler(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (!IsTranslatable(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    TranslatorState* state = ThreadState();
    if (state == nullptr || state->translator == nullptr) return EXCEPTION_CONTINUE_SEARCH;

    CONTEXT frame = *pointers->ContextRecord;
    DWORD64 returnAddress = 0;
    if (IsInThisImage(frame.Rip)) {
        // One past the faulting instruction: the unwinder looks up the instruction before a
        // return address, which must be the faulting one.
        returnAddress = frame.Rip + 1;
    } else {
        if (!FindOwnFrame(frame)) return EXCEPTION_CONTINUE_SEARCH;
        returnAddress = frame.Rip;  // a real return address after the call into the other image
    }

    state->record = *record;
    state->record.ExceptionRecord = nullptr;
    state->context = *pointers->ContextRecord;

    frame.Rcx = returnAddress;
    frame.Rip = reinterpret_cast<DWORD64>(&kv_se_redirect_stub);
    *pointers->ContextRecord = frame;
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace
} // namespace KvUtils

#define KV_SE_TRANSLATION_SUPPORTED 1
#else
#define KV_SE_TRANSLATION_SUPPORTED 0
#endif

namespace KvUtils {
namespace {

PVOID g_pHandler = nullptr;

void FindThisImage()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&FindThisImage), &module)) {
        return;
    }
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    g_imageStart = reinterpret_cast<ULONG_PTR>(base);
    g_imageEnd = g_imageStart + nt->OptionalHeader.SizeOfImage;
}

BOOL CALLBACK InitTranslation(PINIT_ONCE, PVOID, PVOID*)
{
    FindThisImage();
    g_dwTlsSlot = TlsAlloc();
#if KV_SE_TRANSLATION_SUPPORTED
    if (g_dwTlsSlot != TLS_OUT_OF_INDEXES) g_pHandler = AddVectoredExceptionHandler(1, &TranslatingHandler);
#endif
    return TRUE;
}

// The handler points into this image: an image that is unloaded (the user-interface library)
// takes it away with it.
struct CTranslationTeardown {
    ~CTranslationTeardown()
    {
        if (g_pHandler != nullptr) RemoveVectoredExceptionHandler(g_pHandler);
        g_pHandler = nullptr;
    }
} g_teardown;

} // namespace

SeTranslatorFunction SetSeTranslator(SeTranslatorFunction translator)
{
    InitOnceExecuteOnce(&g_initOnce, &InitTranslation, nullptr, nullptr);
    if (g_dwTlsSlot == TLS_OUT_OF_INDEXES) return nullptr;
    TranslatorState* state = ThreadState();
    const SeTranslatorFunction previous = state != nullptr ? state->translator : nullptr;
    if (translator != nullptr && state == nullptr) {
        state = static_cast<TranslatorState*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TranslatorState)));
        if (state == nullptr) return previous;
        TlsSetValue(g_dwTlsSlot, state);
    }
    if (state != nullptr) {
        state->translator = translator;
        if (translator == nullptr) {
            TlsSetValue(g_dwTlsSlot, nullptr);
            HeapFree(GetProcessHeap(), 0, state);
        }
    }
    return previous;
}

bool IsSeTranslationSupported()
{
    return KV_SE_TRANSLATION_SUPPORTED != 0;
}

} // namespace KvUtils
