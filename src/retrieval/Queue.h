#pragma once
// TQueue: a first-in-first-out singly linked list. It does not lock by itself: callers hold its
// lock (Lock/Unlock, or a std::lock_guard on Mutex()) around Enqueue and Dequeue.
#include "retrieval/ThreadClass.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace brontle {

template <class T> class TQueue : public TThreadClass {
public:
    TQueue() = default;
    ~TQueue() { Clear(); }

    // Appends at the tail.
    void Enqueue(T value) {
        auto node = std::make_unique<Node>(Node{std::move(value), nullptr});
        Node* added = node.get();
        if (tail_ != nullptr)
            tail_->next = std::move(node);
        else
            head_ = std::move(node);
        tail_ = added;
        ++count_;
    }

    // Takes the head; nothing when the queue is empty.
    std::optional<T> Dequeue() {
        if (count_ == 0)
            return std::nullopt;
        std::unique_ptr<Node> node = std::move(head_);
        head_ = std::move(node->next);
        if (head_ == nullptr)
            tail_ = nullptr;
        --count_;
        return std::move(node->value);
    }

    // Empties the queue; the values go with it.
    void Clear() {
        // Unlinked one by one, so a long queue does not free itself recursively.
        while (head_ != nullptr)
            head_ = std::move(head_->next);
        tail_ = nullptr;
        count_ = 0;
    }

    std::size_t Count() const { return count_; }

private:
    struct Node {
        T value;
        std::unique_ptr<Node> next;
    };
    std::unique_ptr<Node> head_;
    Node* tail_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace brontle
