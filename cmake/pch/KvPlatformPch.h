// The headers nearly every translation unit of the project parses: the Windows headers behind the
// wrapper families (in their one fixed order) and the standard library's most used parts.
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>
