#pragma once
// The customer side of the sale page: the card of the attached customer, the tappable
// header of the customer section, and the section itself with its retail panel (country,
// mobile lookup, customer card, address section) and wholesale panel (buyer store,
// GSTIN, auto-import). Each refreshes in place on the controller's changed().
#include <QFrame>
#include <QPointer>
#include <optional>

class PosAddressSection;
class PosSaleController;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class BusySpinner;
template <typename T> class PosDropdownButton;

class PosCustomerCard : public QFrame {
    Q_OBJECT
public:
    explicit PosCustomerCard(PosSaleController *controller, QWidget *parent = nullptr);

    QLabel *avatar() const { return avatar_; }
    QLabel *nameLabel() const { return name_; }
    QLabel *verifiedMark() const { return verified_; }
    QLabel *offlineBadge() const { return offline_; }
    QLabel *phoneLabel() const { return phone_; }
    QToolButton *closeButton() const { return close_; }
    // The photo shown in the avatar, when one loaded.
    bool showsImage() const { return showsImage_; }

private:
    void refresh();
    void paintAvatar(const QPixmap *photo);

    QPointer<PosSaleController> controller_;
    QLabel *avatar_, *name_, *verified_, *offline_, *phone_;
    QToolButton *close_;
    std::optional<QString> imageUrl_;  // the photo address shown; empty: the initial
    bool showsImage_ = false;
    int imageGeneration_ = 0;
};

// The section's header: a click, or Space or Enter while it has the Tab focus, opens or
// closes the section.
class PosCustomerSectionHeader : public QFrame {
    Q_OBJECT
public:
    explicit PosCustomerSectionHeader(PosSaleController *controller, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    QLabel *title() const { return title_; }
    QLabel *subtitle() const { return subtitle_; }
    QLabel *mobileRequired() const { return required_; }
    QLabel *arrow() const { return arrow_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    void toggle();

    QPointer<PosSaleController> controller_;
    QLabel *title_, *subtitle_, *required_, *arrow_;
};

class PosSaleChannelSection : public QFrame {
    Q_OBJECT
public:
    explicit PosSaleChannelSection(PosSaleController *controller, QWidget *parent = nullptr);

    // "+91 9876543210", else the customer's name, else "Walk-in Customer".
    static QString customerSummary(const PosSaleController &c);

    PosCustomerSectionHeader *header() const { return header_; }
    QWidget *body() const { return body_; }
    QWidget *channelChoice() const { return channelChoice_; }
    QRadioButton *retailRadio() const { return retail_; }
    QRadioButton *wholesaleRadio() const { return wholesale_; }
    QLabel *ratesLine() const { return rates_; }
    QWidget *retailPanel() const { return retailPanel_; }
    QWidget *wholesalePanel() const { return wholesalePanel_; }
    PosDropdownButton<QString> *countryPicker() const { return country_; }
    QLabel *dialingCodeLabel() const { return dialCode_; }
    QLineEdit *mobileField() const { return mobile_; }
    QToolButton *lookupButton() const { return lookup_; }
    PosCustomerCard *customerCard() const { return card_; }
    PosAddressSection *addressSection() const { return address_; }
    QLineEdit *buyerSearchField() const { return buyerSearch_; }
    QToolButton *buyerSearchButton() const { return buyerSearchButton_; }
    QWidget *buyerCard() const { return buyerCard_; }
    QLabel *buyerName() const { return buyerName_; }
    QLabel *buyerUsername() const { return buyerUsername_; }
    QToolButton *buyerClear() const { return buyerClear_; }
    QLineEdit *gstinField() const { return gstin_; }
    QPushButton *walkInButton() const { return walkIn_; }
    QCheckBox *autoImportTick() const { return autoImport_; }

private:
    void refresh();
    QWidget *buildRetailPanel();
    QWidget *buildWholesalePanel();

    QPointer<PosSaleController> controller_;
    PosCustomerSectionHeader *header_;
    QWidget *body_;
    QWidget *channelChoice_;
    QRadioButton *retail_, *wholesale_;
    QLabel *rates_;
    QWidget *retailPanel_ = nullptr;
    QWidget *wholesalePanel_ = nullptr;
    PosDropdownButton<QString> *country_ = nullptr;
    QLabel *dialCode_ = nullptr;
    QLineEdit *mobile_ = nullptr;
    QToolButton *lookup_ = nullptr;
    BusySpinner *lookupSpinner_ = nullptr;
    PosCustomerCard *card_ = nullptr;
    PosAddressSection *address_ = nullptr;
    QLineEdit *buyerSearch_ = nullptr;
    QToolButton *buyerSearchButton_ = nullptr;
    BusySpinner *buyerSpinner_ = nullptr;
    QWidget *buyerCard_ = nullptr;
    QLabel *buyerName_ = nullptr, *buyerUsername_ = nullptr;
    QToolButton *buyerClear_ = nullptr;
    QLineEdit *gstin_ = nullptr;
    QPushButton *walkIn_ = nullptr;
    QCheckBox *autoImport_ = nullptr;
};
