#pragma once
// Pieces every document print dialog is made of: a busy spinner, the pages of a PDF
// built on demand, and the dialog's title row.
#include "core/widgets/busy_indicator.h"

#include <QByteArray>
#include <QCoroTask>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedLayout;
class QTimer;
class QFrame;
class QToolButton;

// The pages of a PDF document, pages only, on a grey ground. Each rebuild asks the
// builder for fresh bytes and shows a spinner meanwhile; a newer rebuild supersedes an
// older one still running, whose bytes are dropped. A failed build shows its error.
class PdfPreviewPane : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QCoro::Task<QByteArray>()>;

    explicit PdfPreviewPane(QWidget *parent = nullptr);
    ~PdfPreviewPane() override;

    void rebuild(Builder build);
    bool isBuilding() const { return building_; }
    int pageCount() const;
    // The bytes shown now (empty before the first build or after a failed one).
    const QByteArray &bytes() const { return bytes_; }
    // The error text of the last build, empty when it succeeded.
    const QString &errorText() const { return error_; }
    // The widest a page is drawn, in pixels: a roll reads best narrow, a sheet fills
    // the width. 0: the pane's width.
    void setMaxPageWidth(int pixels);
    QPdfView *view() const { return view_; }

signals:
    // A build ended: its pages or its error are shown.
    void built();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> runBuild(Builder build, int generation);
    void fitZoom();

    QPdfView *view_;
    QPdfDocument *document_;
    QBuffer *buffer_ = nullptr;
    BusySpinner *spinner_;
    QLabel *errorLabel_;
    QWidget *overlay_;
    QByteArray bytes_;
    QString error_;
    int generation_ = 0;
    int maxPageWidth_ = 0;
    bool building_ = false;
};

namespace print_dialog_parts {

// A title row: icon, title, then the given tool buttons at the right edge.
QWidget *titleRow(const QIcon &icon, const QString &title, const std::vector<QToolButton *> &buttons,
                  QWidget *parent);
// A flat tool button with an icon and a tooltip.
QToolButton *toolButton(const QIcon &icon, const QString &toolTip, const QString &objectName, QWidget *parent);

// The icons of the print dialogs.
QIcon printIcon();
QIcon estimateIcon();
QIcon settingsIcon();
QIcon closeIcon();

// The one-pixel rule between a print dialog's bands.
QFrame *divider(QWidget *parent);

} // namespace print_dialog_parts
