#ifndef DRUMBELEK_LISTA_H_
#define DRUMBELEK_LISTA_H_

// The one container of the program: a doubly linked list of values (always pointers here)
// between two sentinel nodes. The list owns its nodes, never the objects its values point to.

// One node of a Lista; the two sentinels leave _data at its default.
template <class T>
struct ListaTetel {
  T _data;
  ListaTetel<T>* _prev;
  ListaTetel<T>* _next;

  ListaTetel(ListaTetel<T>* prev, ListaTetel<T>* next) : _data(), _prev(prev), _next(next) {}
  ListaTetel(T data, ListaTetel<T>* prev, ListaTetel<T>* next)
      : _data(data), _prev(prev), _next(next) {}
};

// A position in a Lista: an element node or one of the two sentinels.
template <class T>
class Iterator {
 public:
  Iterator() : _current(nullptr) {}
  Iterator(ListaTetel<T>* t) : _current(t) {}
  Iterator(const Iterator<T>& rhs) = default;
  Iterator<T>& operator=(const Iterator<T>& rhs) = default;

  T& operator*() { return _current->_data; }
  Iterator<T>& operator++() {
    _current = _current->_next;
    return *this;
  }
  Iterator<T>& operator--() {
    _current = _current->_prev;
    return *this;
  }
  bool operator!=(const Iterator<T>& rhs) const { return _current != rhs._current; }
  bool operator==(const Iterator<T>& rhs) const { return _current == rhs._current; }
  operator ListaTetel<T>*() const { return _current; }

 private:
  ListaTetel<T>* _current;
};

// Doubly linked list with head and tail sentinels.
template <class T>
class Lista {
 public:
  enum Kivetelek { LIST_IS_EMPTY = 0 };

  // The two sentinels share one allocation: a cart is a list, and a shop has many carts.
  Lista()
      : _head(new ListaTetel<T>[2] {
          {nullptr, nullptr}, { nullptr, nullptr }
        }),
        _tail(_head + 1),
        _size(0) {
    _head->_next = _tail;
    _tail->_prev = _head;
  }
  Lista(const Lista<T>& rhs) : Lista() { AppendAll(rhs); }
  Lista(Lista<T>& rhs) : Lista(static_cast<const Lista<T>&>(rhs)) {}
  ~Lista() {
    Clear();
    delete[] _head;
  }

  Lista<T>& operator=(const Lista<T>& rhs) {
    if (&rhs != this) {
      Clear();
      AppendAll(rhs);
    }
    return *this;
  }
  Lista<T>& operator=(Lista<T>& rhs) { return *this = static_cast<const Lista<T>&>(rhs); }

  Iterator<T> Begin() const { return Iterator<T>(_head->_next); }
  Iterator<T> End() const { return Iterator<T>(_tail); }
  Iterator<T> RBegin() const { return Iterator<T>(_tail->_prev); }
  Iterator<T> REnd() const { return Iterator<T>(_head); }

  // Puts `data` before the node `it` stands on (End() appends).
  void Insert(Iterator<T>& it, T data) {
    ListaTetel<T>* next = it;
    ListaTetel<T>* node = new ListaTetel<T>(data, next->_prev, next);
    next->_prev->_next = node;
    next->_prev = node;
    ++_size;
  }
  void InsertFirst(T data) {
    Iterator<T> first = Begin();
    Insert(first, data);
  }
  void InsertLast(T data) {
    Iterator<T> end = End();
    Insert(end, data);
  }

  // Unlinks the element node `it` stands on and returns its value; `it` is dead afterwards.
  T Remove(Iterator<T>& it) {
    if (_size <= 0) throw LIST_IS_EMPTY;
    ListaTetel<T>* node = it;
    node->_prev->_next = node->_next;
    node->_next->_prev = node->_prev;
    T data = node->_data;
    delete node;
    --_size;
    return data;
  }
  T RemoveFirst() {
    Iterator<T> first = Begin();
    return Remove(first);
  }
  T RemoveLast() {
    Iterator<T> last = RBegin();
    return Remove(last);
  }

  void Clear() {
    while (_head->_next != _tail) {
      ListaTetel<T>* node = _head->_next;
      _head->_next = node->_next;
      delete node;
    }
    _tail->_prev = _head;
    _size = 0;
  }

  int Size() const { return _size; }

 private:
  void AppendAll(const Lista<T>& rhs) {
    for (Iterator<T> it = rhs.Begin(); it != rhs.End(); ++it) InsertLast(*it);
  }

  ListaTetel<T>* _head;
  ListaTetel<T>* _tail;
  int _size;
};

#endif  // DRUMBELEK_LISTA_H_
