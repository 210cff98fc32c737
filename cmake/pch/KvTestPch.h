// The platform headers and the test framework, for the test programs.
#pragma once

#include "cmake/pch/KvPlatformPch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
