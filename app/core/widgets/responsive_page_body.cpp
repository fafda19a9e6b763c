/*
 * Builds a vertically scrolling page whose single child fills the width up to a limit and stays at
 * the top, with spare height going to the stretch below it.
 */
#include "core/widgets/responsive_page_body.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ResponsivePageBody::ResponsivePageBody(QWidget *child, QMargins padding, int maxWidth, QWidget *parent)
    : QScrollArea(parent), child_(child), padding_(padding), maxWidth_(maxWidth) {
    setObjectName(QStringLiteral("responsivePageBody"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("responsivePageBodyContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding_);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // Only the child has a stretch factor, so it grows first. Once it reaches its maximum, the two
    // sides share the rest: 1600 pixels inside the padding with a limit of 1200 leave 200 on each
    // side.
    row->addStretch(0);
    if (child_) {
        if (maxWidth_ != kUnbounded) child_->setMaximumWidth(maxWidth_);
        child_->setSizePolicy(QSizePolicy::Expanding, child_->sizePolicy().verticalPolicy());
        row->addWidget(child_, 1);
    }
    row->addStretch(0);
    column->addLayout(row);
    column->addStretch(1);
    setWidget(content);
}
