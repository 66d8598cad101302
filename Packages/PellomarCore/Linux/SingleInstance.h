#pragma once
#include <QObject>
#include <functional>
#include <memory>

class QLocalServer;

// Makes the program run once per user. The first start listens on a socket in
// the user's private runtime folder; a later start finds it, asks the running
// program to reopen and ends. The socket folder is the user's own (0700), so
// no other user can reach it.
class SingleInstance final : public QObject {
public:
    // `name` becomes the socket's file name.
    explicit SingleInstance(QString name);
    ~SingleInstance() override;

    // True when another instance took the request (this process should end);
    // false when this process is now the one instance.
    bool handOverToRunningInstance();
    // Called in the running instance when a later start asks it to reopen.
    void onReopenRequest(std::function<void()> handler) { onReopen_ = std::move(handler); }

    QString socketPath() const;

private:
    QString name_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onReopen_;
};
