// The per-thread structured-exception translator.
#include "foundation/utils/Win32Exception.h"

namespace KvUtils {
namespace {

thread_local SeTranslatorFunction t_pTranslator = nullptr;

} // namespace

SeTranslatorFunction SetSeTranslator(SeTranslatorFunction translator)
{
    SeTranslatorFunction previous = t_pTranslator;
    t_pTranslator = translator;
    return previous;
}

} // namespace KvUtils
