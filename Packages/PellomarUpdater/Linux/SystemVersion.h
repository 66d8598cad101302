#pragma once
#include "PellomarUpdater/Core/Updater.h"

// The running system's version as its release gives it (Debian 12: 12.0.0).
Updater::SystemVersion runningSystemVersion();
