#pragma once
#include <any>
#include <functional>
#include <map>
#include <string>

#include "PellomarCore/Core/Signal.h"

// In-process notifications by name, delivered synchronously on the poster's
// thread (the main thread). The optional object is whatever the poster
// attaches (an empty std::any when there is none); observers check its type.
class NotificationCenter {
public:
    using Handler = std::function<void(const std::any& object)>;

    [[nodiscard]] Subscription observe(const std::string& name, Handler handler);
    void post(const std::string& name, const std::any& object = {});

private:
    std::map<std::string, std::unique_ptr<Signal<const std::any&>>> signals_;
};

// Names of the notifications by which tools ask the shell to act.
namespace ShellNotifications {
inline const std::string pellomarOpenMain = "org.pellomar.Kit.openMain";
inline const std::string pellomarHidePanel = "org.pellomar.Kit.hidePanel";
inline const std::string pellomarOpenSettings = "org.pellomar.Kit.openSettings";
}  // namespace ShellNotifications
