#pragma once
// The field-change listener interface. Run-time classes that mirror a project
// row implement it and register on their row; the data model keeps a listener
// only as a registration key and calls its one operation after a change.

class TGloamcrestObject;

class TEventHandlerInterface
{
  public:
    virtual ~TEventHandlerInterface() = default;
    /// A field of the row changed: kind (always 1), the field's id and, for a link change,
    /// the object the link pointed to before (null when none or not found). Main thread.
    virtual void HandleEvent(int kind, int fieldId, TGloamcrestObject* linked) = 0;
};
