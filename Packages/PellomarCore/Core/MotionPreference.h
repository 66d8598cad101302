#pragma once

// The desktop's setting to reduce motion: animations are left out when it is on.
class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    virtual bool reduceMotion() const = 0;
};
