#pragma once
// The store's offers and posts as the marketplace holds them, each with a "New" button
// over the mirrored list. A new one goes to the server through the mutation helper and
// shows in the list once a sync has pulled it back; nothing is written here.
#include "core/utils/json.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RecordListPage;

namespace offer_pages {

// `offer.upsert` for a new offer: the name trimmed, the discount as a decimal number (0
// when it reads as none), sold at the counter and online, active.
Json offerPayload(const QString &name, const QString &discountText);
// `post.create`: the message trimmed, its line breaks kept.
Json postPayload(const QString &text);

// "New offer": Name and Discount %, "Cancel" and "Save".
class OfferDialog : public QDialog {
    Q_OBJECT
public:
    explicit OfferDialog(QWidget *parent = nullptr);
    QLineEdit *nameField() const { return name_; }
    QLineEdit *discountField() const { return discount_; }
    QPushButton *saveButton() const { return save_; }

private:
    QLineEdit *name_;
    QLineEdit *discount_;
    QPushButton *save_;
};

// "New post": a five-line Message, "Cancel" and "Post".
class PostDialog : public QDialog {
    Q_OBJECT
public:
    explicit PostDialog(QWidget *parent = nullptr);
    QPlainTextEdit *messageField() const { return message_; }
    QPushButton *postButton() const { return post_; }

private:
    QPlainTextEdit *message_;
    QPushButton *post_;
};

} // namespace offer_pages

// A "New" button at the top right over the embedded list of one kind of record.
class RecordPageWithNew : public QWidget {
    Q_OBJECT
public:
    int64_t storeId() const { return storeId_; }
    RecordListPage *list() const { return list_; }
    QPushButton *newButton() const { return new_; }

    // The page's dialog; on its save button the record is sent (or queued) and the outcome told.
    virtual QCoro::Task<void> add() = 0;

protected:
    RecordPageWithNew(int64_t storeId, const char *pageKey, const std::string &entity, const std::string &title,
                      const std::string &titleKey, std::vector<std::string> subtitleKeys, const QString &newLabel,
                      QWidget *parent);

private:
    int64_t storeId_;
    RecordListPage *list_;
    QPushButton *new_;
};

class OffersPage : public RecordPageWithNew {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "offers";
    explicit OffersPage(int64_t storeId, QWidget *parent = nullptr);
    QCoro::Task<void> add() override;
};

class PostsPage : public RecordPageWithNew {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "posts";
    explicit PostsPage(int64_t storeId, QWidget *parent = nullptr);
    QCoro::Task<void> add() override;
};
