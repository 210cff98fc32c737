// Prints IsOnSubnet for each argument, for subnet_netns_test.py, which runs it inside a network
// namespace whose adapters the test sets up. Output: one "<address> <0|1>" line per argument.

#include "foundation/utils/NetworkUtils.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::printf("%ls %d\n", argv[i], KvUtils::CNetworkUtils::IsOnSubnet(argv[i]) ? 1 : 0);
    }
    return 0;
}
