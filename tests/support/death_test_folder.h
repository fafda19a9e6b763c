#pragma once
// A folder shared by a death test and its child. With the "threadsafe" style the child
// runs the test again from the top, so a folder made there would be another one: the
// parent makes it and names it in an environment variable, which the child inherits.
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

namespace testing_support {

class DeathTestFolder {
public:
    explicit DeathTestFolder(const char *variable) : variable_(variable), path_(qEnvironmentVariable(variable)) {
        if (!path_.isEmpty()) return;  // the child
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->path();
        qputenv(variable_, path_.toUtf8());
    }
    ~DeathTestFolder() {
        if (dir_) qunsetenv(variable_);
    }
    DeathTestFolder(const DeathTestFolder &) = delete;
    DeathTestFolder &operator=(const DeathTestFolder &) = delete;

    QString path() const { return path_; }
    bool inChild() const { return !dir_; }

private:
    const char *variable_;
    QString path_;
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace testing_support
