// Without the discovery library (no gSOAP in this build) its drivers are not offered.
#include "bench/fuzz/FuzzHarness.h"

namespace KvFuzz {

std::unique_ptr<ITarget> CreateSoapTarget() { return nullptr; }
std::unique_ptr<ITarget> CreateProbeTarget() { return nullptr; }

} // namespace KvFuzz
