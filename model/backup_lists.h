// Internal helpers shared by the owning lists of the model.
#pragma once
#include <memory>

#include "model/backup.h"

// Reads an object list: a non-zero marker byte before each element, 0 after
// the last. Each element is made with its default constructor, reads itself
// and is handed to append, which takes ownership.
template <class T, class Append>
void ReadObjectList(CFile& ar, Append append) {
    for (;;) {
        uint8_t marker = 0;
        ar.SerializeByte(marker);
        if (marker == 0) return;
        std::unique_ptr<T> element(new T);
        element->Serialize(ar);
        append(element.release());
    }
}

// Deletes every element, from the last to the first, and empties the list.
template <class T>
void DeleteAll(CList& list) {
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
        T* element = static_cast<T*>(list.GetAt(i));
        list.RemoveAt(i);
        delete element;
    }
}

// Deletes the element at index and closes the gap.
template <class T>
void DeleteAt(CList& list, int32_t index) {
    T* element = static_cast<T*>(list.GetAt(index));
    list.RemoveAt(index);
    delete element;
}

// Deletes an element the list holds, and its entry in the list's index.
template <class T>
void DeleteHeld(CList& list, TKeyIndex<T>& index, const String& key, T* element) {
    index.Remove(key, element);
    DeleteAt<T>(list, list.IndexOf(element));
}

// Puts the element at the list's end in place of every element of its key (a list read from a
// file may hold a key twice); the element may be one of them, which then only moves.
template <class T>
void PutLastInPlaceOfKey(CList& list, TKeyIndex<T>& index, const String key, T* element) {
    for (T* held : index.AllOf(key)) {
        index.Remove(key, held);
        list.RemoveAt(list.IndexOf(held));
        if (held != element) delete held;
    }
    list.Add(element);
    index.Add(key, element);
}
