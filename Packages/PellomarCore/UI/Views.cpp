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
    auto* holder = widget.findChild<SubscriptionHolder*>(QString(), Qt::FindDirectChildrenOnly);
    if (!holder) holder = new SubscriptionHolder(&widget);
    holder->bag.add(std::move(subscription));
}
