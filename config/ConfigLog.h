#pragma once
// The log modules of this folder: "ServiceModelLib" for the registry and the service-model
// factory, "ConfigService" for the configuration service, its facades and its data adaptor.
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
