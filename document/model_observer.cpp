#include "document/model_observer.h"

#include <algorithm>

TModel::TModel() : alive_(std::make_shared<bool>(true)) {}

TModel::~TModel() {
    *alive_ = false;
    // Each observer forgets the model before the list goes away.
    for (TObserver* observer : observers_)
        observer->model_ = nullptr;
    observers_.clear();
}

std::int32_t TModel::AddObserver(TObserver* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end())
        return std::int32_t(it - observers_.begin());
    observers_.push_back(observer);
    return std::int32_t(observers_.size() - 1);
}

std::int32_t TModel::RemoveObserver(TObserver* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
        return -1;
    const std::size_t position = std::size_t(it - observers_.begin());
    observers_.erase(it);
    for (std::size_t* next : cursors_)
        if (position < *next)
            --*next;
    return std::int32_t(position);
}

TObserver* TModel::ObserverAt(std::int32_t position) const {
    if (position < 0 || std::size_t(position) >= observers_.size())
        return nullptr;
    return observers_[std::size_t(position)];
}

void TModel::Notify() {
    std::shared_ptr<bool> alive = alive_;
    std::size_t next = 0;
    cursors_.push_back(&next);
    struct CursorGuard {
        TModel* model;
        const std::shared_ptr<bool>& alive;
        std::size_t* cursor;
        ~CursorGuard() {
            if (!*alive)
                return;
            auto& list = model->cursors_;
            list.erase(std::find(list.begin(), list.end(), cursor));
        }
    } guard{this, alive, &next};
    // The count is read again before every step: observers may come and go meanwhile.
    while (next < observers_.size()) {
        TObserver* observer = observers_[next];
        ++next;
        observer->DoUpdate();
        if (!*alive)
            return;
    }
}

TObserver::~TObserver() { SetModel(nullptr); }

void TObserver::SetModel(TModel* model) {
    // Attaching to the model already observed keeps the observer's place in the order.
    if (model == model_)
        return;
    if (model_)
        model_->RemoveObserver(this);
    model_ = model;
    if (model_)
        model_->AddObserver(this);
}

void TObserver::DoUpdate() {
    // A copy: the handler may destroy this observer, and its event with it.
    UpdateEvent handler = OnUpdate;
    if (handler)
        handler(this);
}
