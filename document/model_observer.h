// Change notification between the document and whoever shows it, without either side
// knowing the other's type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TObserver;

class TModel {
public:
    TModel();
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;
    // Detaches every observer first, so none is left pointing here.
    ~TModel();

    // Appends the observer; one already attached keeps its place. Answers its position.
    std::int32_t AddObserver(TObserver* observer);
    // Answers the position it had, or -1 when it was not attached.
    std::int32_t RemoveObserver(TObserver* observer);
    // Runs every attached observer's update, in attach order.
    void Notify();

    std::int32_t ObserverCount() const { return std::int32_t(observers_.size()); }
    TObserver* ObserverAt(std::int32_t position) const;

private:
    friend class TObserver;

    std::vector<TObserver*> observers_;
    // The next-to-run position of every notification in progress; a removal before it
    // moves it back so that no later observer is skipped.
    std::vector<std::size_t*> cursors_;
    // Read by a notification after each update: the model may be destroyed by one.
    std::shared_ptr<bool> alive_;
};

class TObserver {
public:
    using UpdateEvent = std::function<void(TObserver* sender)>;

    TObserver() = default;
    explicit TObserver(UpdateEvent onUpdate) : OnUpdate(std::move(onUpdate)) {}
    TObserver(const TObserver&) = delete;
    TObserver& operator=(const TObserver&) = delete;
    virtual ~TObserver();

    TModel* GetModel() const { return model_; }
    // Detaches from the old model and attaches to the new one (or to none).
    void SetModel(TModel* model);

    // Calls the update event, when one is set, with this observer as sender.
    virtual void DoUpdate();

    UpdateEvent OnUpdate;

private:
    friend class TModel;

    TModel* model_ = nullptr;
};
