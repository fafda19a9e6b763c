/*
 * Builds the index inline for a short list and on the global thread pool for a long one, where a
 * promise carries the result or the exception back to the awaiting coroutine.
 */
#include "features/store/pos/sale/pos_product_index_build.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>

namespace pos_product_index_build {

QCoro::Task<std::shared_ptr<PosProductIndex>> build(std::vector<LocalProduct> products) {
    if (products.size() < kOffThreadFrom) co_return std::make_shared<PosProductIndex>(std::move(products));
    using Built = std::shared_ptr<PosProductIndex>;
    auto promise = std::make_shared<QPromise<Built>>();
    promise->start();
    QFuture<Built> future = promise->future();
    auto input = std::make_shared<std::vector<LocalProduct>>(std::move(products));
    QThreadPool::globalInstance()->start([promise, input] {
        try {
            promise->addResult(std::make_shared<PosProductIndex>(std::move(*input)));
        } catch (...) {
            // An exception must not leave the pool thread, so the future carries it and co_await
            // throws it again.
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    Built built = co_await future;
    co_return built;
}

} // namespace pos_product_index_build
