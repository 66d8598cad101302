#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "PellomarCore/Core/FileSystem.h"

class QSocketNotifier;

// Makes the program run once per user. The start that takes an exclusive lock
// on a lock file in the user's private runtime folder is the one instance: it
// holds the lock for the life of the process and listens on a socket beside
// it. A start that finds the lock taken, however close in time, asks the
// running program over that socket to reopen and ends. The folder is the
// user's own (0700), so no other user can reach either, and nothing at these
// names is followed if it is a link. Connections are read a few at a time,
// each for two seconds at most, so that clients that connect and stall never
// hold the program's descriptors or time.
class SingleInstance final : public QObject {
public:
    // `name` becomes the socket's file name.
    explicit SingleInstance(QString name);
    ~SingleInstance() override;

    // True when another instance holds the lock (this process should end; it
    // has asked that instance to reopen when it could reach it); false when
    // this process is now the one instance.
    bool handOverToRunningInstance();
    // Called in the running instance when a later start asks it to reopen.
    void onReopenRequest(std::function<void()> handler) { onReopen_ = std::move(handler); }

    QString socketPath() const;

private:
    void acceptRequests();

    QString name_;
    FileSystem::UniqueFd lock_;
    FileSystem::UniqueFd listener_;  // the socket later starts reach, once listening
    QByteArray listening_;           // its path, removed when this instance ends
    std::unique_ptr<QSocketNotifier> incoming_;
    QTimer resume_;  // taking connections again after running out of descriptors
    class Reader;
    std::vector<Reader*> reading_;  // the connections being read, oldest first
    std::function<void()> onReopen_;
};
