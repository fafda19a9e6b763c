#pragma once
// A print service that records every request and answers as the test scripts it:
// the printers it lists, whether a print counts as printed or throws, and whether
// listing or printing waits until the test releases it.
#include "platform/print_service.h"

#include <QCoroSignal>
#include <QObject>
#include <stdexcept>
#include <vector>

namespace testing_support {

class FakePrintService : public QObject, public platform::PrintService {
    Q_OBJECT
public:
    enum class Way { direct, dialog };
    struct Job {
        Way way;
        std::optional<platform::PrinterInfo> printer;  // direct prints only
        QByteArray pdf;
        QString jobName;
        std::optional<platform::PrintPageFormat> format;
        QPointer<QWidget> parent;  // dialog prints only
        std::vector<QByteArray> parts;  // every document of the job; `pdf` is the first
    };

    // Scripted answers.
    std::vector<platform::PrinterInfo> printers;
    bool listThrows = false;
    bool directPrinted = true;
    bool directThrows = false;
    bool dialogPrinted = true;  // false: the user cancelled the system dialog
    bool dialogThrows = false;
    // While set, the call waits for release().
    bool holdList = false;
    bool holdPrints = false;

    // What was asked.
    int listCalls = 0;
    std::vector<Job> jobs;
    int waiting = 0;  // calls held right now

    void release() { emit released(); }

    QCoro::Task<std::vector<platform::PrinterInfo>> listPrinters() override {
        ++listCalls;
        if (holdList) co_await hold();
        if (listThrows) throw std::runtime_error("printer spooler unreachable");
        // A copy: QCoro 0.8 moves from any non-const lvalue named in co_return.
        std::vector<platform::PrinterInfo> listed = printers;
        co_return listed;
    }

    QCoro::Task<bool> directPrintPdf(platform::PrinterInfo printer, QByteArray pdf, QString jobName,
                                     std::optional<platform::PrintPageFormat> format) override {
        jobs.push_back({Way::direct, printer, pdf, jobName, format, {}, std::vector<QByteArray>(1, pdf)});
        emit jobStarted();
        if (holdPrints) co_await hold();
        if (directThrows) throw std::runtime_error("printer jammed");
        co_return directPrinted;
    }

    QCoro::Task<bool> printWithDialog(QByteArray pdf, QString jobName, platform::PrintPageFormat format,
                                      QPointer<QWidget> parent) override {
        jobs.push_back({Way::dialog, std::nullopt, pdf, jobName, format, parent, std::vector<QByteArray>(1, pdf)});
        emit jobStarted();
        if (holdPrints) co_await hold();
        if (dialogThrows) throw std::runtime_error("print dialog failed");
        co_return dialogPrinted;
    }

    QCoro::Task<bool> directPrintPdfParts(platform::PrinterInfo printer, std::vector<QByteArray> parts, QString jobName,
                                          std::optional<platform::PrintPageFormat> format) override {
        jobs.push_back({Way::direct, printer, parts.empty() ? QByteArray() : parts.front(), jobName, format, {}, parts});
        emit jobStarted();
        if (holdPrints) co_await hold();
        if (directThrows) throw std::runtime_error("printer jammed");
        co_return directPrinted;
    }

    QCoro::Task<bool> printPdfPartsWithDialog(std::vector<QByteArray> parts, QString jobName,
                                              platform::PrintPageFormat format, QPointer<QWidget> parent) override {
        jobs.push_back({Way::dialog, std::nullopt, parts.empty() ? QByteArray() : parts.front(), jobName, format, parent,
                        parts});
        emit jobStarted();
        if (holdPrints) co_await hold();
        if (dialogThrows) throw std::runtime_error("print dialog failed");
        co_return dialogPrinted;
    }

signals:
    void released();
    void jobStarted();

private:
    QCoro::Task<void> hold() {
        ++waiting;
        co_await qCoro(this, &FakePrintService::released);
        --waiting;
    }
};

} // namespace testing_support
