#pragma once
#include <functional>
#include <string>

#include "PellomarCore/Core/BackgroundRunner.h"

// A job whose owner waits for its answer. A job that throws on the worker is
// logged there, and the worker goes on with the next one; wrapped in this, it
// also calls `failed` in place of its own answer, on the worker's thread, with
// what it threw, so that the owner hears of the failure instead of waiting
// for ever.
BackgroundRunner::Task reportingFailure(BackgroundRunner::Task task, std::function<void(const std::string& what)> failed);
