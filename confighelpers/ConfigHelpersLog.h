#pragma once
// The log module of the configuration helpers and document factories: "VEDRA_Config".
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
