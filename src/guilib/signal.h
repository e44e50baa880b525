#pragma once
// The listeners through which a widget reports clicks, toggles and value changes to
// its owner, called in the order they were connected.

#include <functional>
#include <vector>

template <class T> class Signal
{
  public:
    void Connect(std::function<void(T)> listener) { m_listeners.push_back(std::move(listener)); }
    /// Calls every listener present when the emission starts with the value; an empty
    /// listener throws std::bad_function_call. Each listener runs from a copy: one that
    /// connects others may grow the list, which moves the stored listeners (and the captures
    /// of the one running) to new storage.
    void Emit(T value)
    {
        const size_t count = m_listeners.size();
        for (size_t i = 0; i < count && i < m_listeners.size(); ++i)
        {
            const std::function<void(T)> listener = m_listeners[i];
            listener(value);
        }
    }
    size_t GetListenerCount() const { return m_listeners.size(); }

  private:
    std::vector<std::function<void(T)>> m_listeners;
};
