#include "corvana_windows_app.h"

#include "core/theme/app_theme.h"
#include "data/local/app_database.h"
#include "features/store/pos/pos_sound_helper.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

CorvanaWindowsApp::CorvanaWindowsApp(QWidget *parent) : QWidget(parent) {
    AppTheme::light().apply(qApp);
    setObjectName(QStringLiteral("rootView"));
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Zentora - Sellers App"), this);
    title->setObjectName(QStringLiteral("rootTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(22);
    f.setBold(true);
    title->setFont(f);
    auto *status = new QLabel(this);
    status->setObjectName(QStringLiteral("rootStatus"));
    status->setAlignment(Qt::AlignCenter);
    status->setText(AppDatabase::isOpen() ? QStringLiteral("Local database ready")
                                          : QStringLiteral("Local database unavailable"));
    status->setStyleSheet(QStringLiteral("color: #5f6b7a; font-size: 14px;"));
    layout->addWidget(title);
    layout->addWidget(status);
}

void CorvanaWindowsApp::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (firstFrameSeen) return;
    firstFrameSeen = true;
    // After the first frame: the beep worker starts once, whatever else happened.
    QTimer::singleShot(0, [] { PosSoundHelper::init(); });
}
