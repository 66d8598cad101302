#pragma once
#include "PellomarCore/Core/MotionPreference.h"

// Reduce motion as the desktop sets it: GNOME's "enable-animations" off, or
// KDE's animation speed at zero. Without either, motion is not reduced.
class DesktopMotionPreference final : public MotionPreference {
public:
    bool reduceMotion() const override;
};
