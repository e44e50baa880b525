#pragma once
// The listeners through which a widget reports clicks, toggles and value changes to
// its owner, called in the order they were connected.

#include <functional>
#include <memory>
#include <vector>

template <class T> class Signal
{
  public:
    Signal() = default;
    /// A copy has listeners of its own: deleting the original does not end the copy's emission.
    Signal(const Signal& other) : m_state(std::make_shared<State>(State{other.m_state->listeners, true})) {}
    Signal& operator=(const Signal& other)
    {
        if (this != &other)
            m_state->listeners = other.m_state->listeners;
        return *this;
    }
    /// A listener may delete the signal's owner (a close button's click deletes the button): the
    /// emission under way keeps the listeners alive and calls no more of them.
    ~Signal() { m_state->alive = false; }

    void Connect(std::function<void(T)> listener) { m_state->listeners.push_back(std::move(listener)); }
    /// Calls every listener present when the emission starts with the value; an empty
    /// listener throws std::bad_function_call. Each listener runs from a copy: one that
    /// connects others may grow the list, which moves the stored listeners (and the captures
    /// of the one running) to new storage.
    void Emit(T value)
    {
        const std::shared_ptr<State> state = m_state;
        const size_t count = state->listeners.size();
        for (size_t i = 0; i < count && i < state->listeners.size() && state->alive; ++i) {
            const std::function<void(T)> listener = state->listeners[i];
            listener(value);
        }
    }
    size_t GetListenerCount() const { return m_state->listeners.size(); }

  private:
    struct State {
        std::vector<std::function<void(T)>> listeners;
        bool alive = true;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
