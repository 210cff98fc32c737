// The user-interface library's own trace log module, "TessaroUI".
#pragma once

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModule.h"

KV_DECLARE_LOG_MODULE(TessaroUI);

namespace KvLogging {

// A trace whose exit also logs an integer result ("Return: %d") and keeps it as the traced result.
template <>
class CLogFunctionT<int> : public CLogFunction {
public:
    CLogFunctionT(CLogModule* module, CLogSourceFile* sourceFile, const wchar_t* qualifiedName, int line,
                  const wchar_t* parameterFormat, const wchar_t* parameter)
        : CLogFunction(module, sourceFile, qualifiedName, line, 0, false, parameterFormat, parameter)
    {
    }
    ~CLogFunctionT() override
    {
        Log(LogFlagReturn, GetLine(), L"Return: %d", m_result);
    }
    int Return(int result)
    {
        m_result = result;
        return result;
    }

private:
    int m_result = 0;
};

} // namespace KvLogging
