#pragma once
// A debug channel for tests without a network: records what the player sends
// and answers each Receive from a queue of scripted host messages. When the
// queue has been empty for many reads the channel counts as closed, so a
// debugger stop that waits for a command never hangs a test.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "qjplayer/console/debugConnection.h"

class TScriptedDebugChannel final : public TDebugChannel
{
  public:
    struct TMessage {
        uint32_t code = 0;
        std::string payload;
    };

    void Queue(uint32_t code, std::string payload = std::string())
    {
        m_incoming.push_back({code, std::move(payload)});
    }
    bool IsConnected() const override { return m_bConnected; }
    int64_t Receive(std::string& payload) override
    {
        if (m_incoming.empty()) {
            if (++m_iEmptyReads > 100)
                m_bConnected = false;
            return -1;
        }
        TMessage message = std::move(m_incoming.front());
        m_incoming.pop_front();
        payload = message.payload;
        return message.code;
    }
    void SendCode(uint32_t code) override
    {
        if (m_bConnected)
            m_sent.push_back({code, std::string()});
    }
    void SendMessage(uint32_t code, const std::string& payload) override
    {
        if (m_bConnected)
            m_sent.push_back({code, payload});
    }

    /// The payloads sent with code, in order.
    std::vector<std::string> Sent(uint32_t code) const
    {
        std::vector<std::string> payloads;
        for (const TMessage& message : m_sent)
            if (message.code == code)
                payloads.push_back(message.payload);
        return payloads;
    }
    const std::vector<TMessage>& AllSent() const { return m_sent; }
    void SetConnected(bool connected) { m_bConnected = connected; }
    size_t Pending() const { return m_incoming.size(); }

  private:
    std::deque<TMessage> m_incoming;
    std::vector<TMessage> m_sent;
    bool m_bConnected = true;
    int m_iEmptyReads = 0;
};

/// Reads the player's length-prefixed fields ("%d;%s;", "%d;", "%f;") in order.
class TPayloadReader
{
  public:
    explicit TPayloadReader(std::string payload) : m_payload(std::move(payload)) {}
    bool AtEnd() const { return m_pos >= m_payload.size(); }
    /// One ';'-terminated field.
    std::string Field()
    {
        const size_t end = m_payload.find(';', m_pos);
        if (end == std::string::npos) {
            m_bFailed = true;
            m_pos = m_payload.size();
            return std::string();
        }
        std::string field = m_payload.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        return field;
    }
    long long Int()
    {
        const std::string field = Field();
        if (field.empty()) {
            m_bFailed = true;
            return 0;
        }
        return std::stoll(field);
    }
    double Number() { return std::stod(Field()); }
    /// "%d;%s;": the length, then that many bytes and ';'.
    std::string Text()
    {
        const long long length = Int();
        if (length < 0 || m_pos + static_cast<size_t>(length) >= m_payload.size() + 1 ||
            m_pos + static_cast<size_t>(length) >= m_payload.size() ||
            m_payload[m_pos + static_cast<size_t>(length)] != ';') {
            m_bFailed = true;
            m_pos = m_payload.size();
            return std::string();
        }
        std::string text = m_payload.substr(m_pos, static_cast<size_t>(length));
        m_pos += static_cast<size_t>(length) + 1;
        return text;
    }
    bool Failed() const { return m_bFailed; }

  private:
    std::string m_payload;
    size_t m_pos = 0;
    bool m_bFailed = false;
};
