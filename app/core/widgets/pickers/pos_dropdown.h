#pragma once
// Dropdowns that open from the keyboard and pick an entry by its first letter or digit.
// PosDropdownButton is the bare button for tables and compact panels;
// PosDropdownButtonFormField the form field with a label, hint and outline.
// Neither changes its shown value by itself: it calls onChanged and the screen sets the
// new value.
#include "core/widgets/input_decoration.h"

#include <QComboBox>
#include <QIcon>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>


namespace pos_dropdown {

// The index chosen by type-ahead for a typed character, or -1: the item after the
// current one among those whose label starts with the character, wrapping.
int typeAheadIndex(const std::vector<QString> &labels, int currentIndex, QChar typed);

} // namespace pos_dropdown

// The combo box both controls are made of; works on item indices.
class PosDropdownCore : public QComboBox {
    Q_OBJECT
public:
    enum class Look { bare, form };
    PosDropdownCore(Look look, QWidget *parent = nullptr);

    // Each entry: the shown text, an icon (an icon makes the entry more than plain text),
    // and the label that type-ahead matches.
    struct Entry {
        QString text;
        QIcon icon;
        QString typeAheadLabel;
    };
    void setEntries(const std::vector<Entry> &entries);
    void setShownIndex(int index);  // -1: none, the hint shows
    int shownIndex() const { return shown_; }
    void setOnChosen(std::function<void(int index)> onChosen) { onChosen_ = std::move(onChosen); }
    void setHint(const QString &hint) { setPlaceholderText(hint); }
    void setExpanded(bool expanded);
    void setDense(bool dense);

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool onKey(QKeyEvent *event);

    std::vector<QString> labels_;
    int shown_ = -1;
    std::function<void(int)> onChosen_;
};

template <typename T> struct PosDropdownItem {
    T value;
    QString text;
    QIcon icon = {};
};

namespace pos_dropdown::detail {
template <typename T> QString valueText(const T &v) {
    if constexpr (std::is_convertible_v<T, QString>) {
        return QString(v);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(v);
    } else {
        return QVariant::fromValue(v).toString();
    }
}
} // namespace pos_dropdown::detail

template <typename T> class PosDropdownButton : public PosDropdownCore {
public:
    using Item = PosDropdownItem<T>;
    using OnChanged = std::function<void(std::optional<T>)>;

    explicit PosDropdownButton(QWidget *parent = nullptr) : PosDropdownButton(Look::bare, parent) {}

    void setItems(std::vector<Item> items) {
        items_ = std::move(items);
        std::vector<Entry> entries;
        for (const Item &it : items_) {
            // A plain-text item is matched by its text, any other by its value's text.
            entries.push_back({it.text, it.icon, it.icon.isNull() ? it.text : pos_dropdown::detail::valueText(it.value)});
        }
        setEntries(entries);
        setValue(value_);
    }
    const std::vector<Item> &items() const { return items_; }
    void setValue(std::optional<T> value) {
        value_ = std::move(value);
        int index = -1;
        for (size_t i = 0; value_ && i < items_.size(); ++i) {
            if (items_[i].value == *value_) {
                index = static_cast<int>(i);
                break;
            }
        }
        setShownIndex(index);
    }
    const std::optional<T> &value() const { return value_; }
    void setOnChanged(OnChanged onChanged) { onChanged_ = std::move(onChanged); }

protected:
    PosDropdownButton(Look look, QWidget *parent) : PosDropdownCore(look, parent) {
        setOnChosen([this](int i) {
            if (!onChanged_) return;
            if (i < 0 || i >= static_cast<int>(items_.size())) {
                onChanged_(std::nullopt);
            } else {
                onChanged_(items_[i].value);
            }
        });
    }

private:
    std::vector<Item> items_;
    std::optional<T> value_;
    OnChanged onChanged_;
};

// The form field: the same dropdown inside a label, hint and outline; fills its width.
template <typename T> class PosDropdownButtonFormField : public QWidget {
public:
    using Item = PosDropdownItem<T>;
    using OnChanged = typename PosDropdownButton<T>::OnChanged;

    PosDropdownButtonFormField(const InputDecoration &decoration, QWidget *parent = nullptr) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
        button_ = new FormButton(this);
        decorated_ = new DecoratedField(button_, decoration, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(decorated_);
        setFocusProxy(button_);
    }
    PosDropdownButton<T> *button() const { return button_; }
    DecoratedField *decorated() const { return decorated_; }
    void setItems(std::vector<Item> items) { button_->setItems(std::move(items)); }
    void setValue(std::optional<T> value) { button_->setValue(std::move(value)); }
    const std::optional<T> &value() const { return button_->value(); }
    void setOnChanged(OnChanged onChanged) { button_->setOnChanged(std::move(onChanged)); }
    void setDecoration(const InputDecoration &d) { decorated_->setDecoration(d); }

private:
    class FormButton : public PosDropdownButton<T> {
    public:
        explicit FormButton(QWidget *parent) : PosDropdownButton<T>(PosDropdownCore::Look::form, parent) {}
    };
    FormButton *button_;
    DecoratedField *decorated_;
};
