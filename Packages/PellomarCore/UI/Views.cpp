#include "PellomarCore/UI/Views.h"

#include <QObject>

namespace {
// A child object whose only job is to own subscriptions; it dies with its parent widget.
class SubscriptionHolder final : public QObject {
public:
    explicit SubscriptionHolder(QObject* parent) : QObject(parent) {}
    SubscriptionBag bag;
};
}  // namespace

void keepWithWidget(QWidget& widget, Subscription subscription) {
    // Found by its C++ type: the holder has no meta-object of its own, so
    // findChild() would take any child for it.
    SubscriptionHolder* holder = nullptr;
    for (QObject* child : widget.children()) {
        if ((holder = dynamic_cast<SubscriptionHolder*>(child))) break;
    }
    if (!holder) holder = new SubscriptionHolder(&widget);
    holder->bag.add(std::move(subscription));
}
