#pragma once
// The left-hand menu of the selected store: in-app sections (sky blue, they work offline)
// and pages of the marketplace website's store dashboard (green, opened in the browser),
// collapsed to a 64 px strip of icons or expanded to a 260 px labelled menu. It never
// takes the keyboard focus.
#include "build_settings.h"
#include "features/session/store_session_controller.h"

#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace store_sidebar {

struct Entry {
    enum class Kind { section, website, divider, switchStore };
    Kind kind = Kind::section;
    QString label;
    std::optional<StoreNavSection> section;  // in-app entries
    std::string path;                        // website entries: the path for the store
    QString icon;                            // empty inside a group: a small dot
};

// One line of the menu: a single entry (empty group) or a group of entries.
struct Item {
    QString group;
    QString icon;  // the group's icon
    std::vector<Entry> entries;
};

// The menu's lines for a store, in order.
std::vector<Item> items(int64_t storeId);

} // namespace store_sidebar

class StoreSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 64;
    static constexpr int kExpandedWidth = 260;
    static constexpr int kAnimationMs = 180;
    static constexpr int kSnackMs = 1000;

    struct Options {
        QString storeName;
        int64_t storeId = 0;
        StoreNavSection currentSection = StoreNavSection::home;
        std::function<void(StoreNavSection)> openSection;  // StoreSessionController::openSection
        std::function<void()> switchStore;                 // StoreSessionController::clearSelection
        std::string baseOrigin = build_settings::kBaseOrigin;
    };

    explicit StoreSidebar(Options options, QWidget *parent = nullptr);

    // The shell passes the store's name and the current section again when they change.
    void setStoreName(const QString &name);
    void setCurrentSection(StoreNavSection section);

    bool isExpanded() const { return expanded_; }
    // The width the sidebar is at or animating to.
    int targetWidth() const { return expanded_ ? kExpandedWidth : kCollapsedWidth; }
    StoreNavSection currentSection() const { return options_.currentSection; }
    // Whether a group's entries are shown (expanded sidebar only).
    bool isGroupOpen(const QString &group) const;

    // The address a website entry opens.
    std::string addressOf(const std::string &path) const;

private:
    void toggle();
    void expand();
    void openBrowser(const std::string &path, const QString &label);
    void setExpanded(bool expanded);
    void rebuild();
    void animateTo(int width);
    void activate(const store_sidebar::Entry &entry);

    QWidget *expandedHeader();
    QWidget *collapsedHeader();
    QWidget *offlineTile(const store_sidebar::Entry &entry, bool inGroup);
    QWidget *browserTile(const store_sidebar::Entry &entry, bool inGroup);
    QWidget *group(const store_sidebar::Item &item);
    QWidget *offlineChild(const store_sidebar::Entry &entry) { return offlineTile(entry, true); }
    QWidget *browserChild(const store_sidebar::Entry &entry) { return browserTile(entry, true); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Options options_;
    bool expanded_ = false;
    QWidget *content_ = nullptr;
    std::vector<QString> openGroups_;
    QVariantAnimation animation_;
};
