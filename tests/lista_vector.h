#ifndef DRUMBELEK_TESTS_LISTA_VECTOR_H_
#define DRUMBELEK_TESTS_LISTA_VECTOR_H_

// Test helpers: a Lista walked into a std::vector, so that a test compares whole lists.

#include <vector>

#include "lista.h"

// The elements of `lista`, walked forwards from Begin() to End().
template <class T>
std::vector<T> ToVector(const Lista<T>& lista) {
  std::vector<T> elements;
  for (Iterator<T> it = lista.Begin(); it != lista.End(); ++it) elements.push_back(*it);
  return elements;
}

// The elements of `lista`, walked backwards from RBegin() to REnd().
template <class T>
std::vector<T> ToVectorBackwards(const Lista<T>& lista) {
  std::vector<T> elements;
  for (Iterator<T> it = lista.RBegin(); it != lista.REnd(); --it) elements.push_back(*it);
  return elements;
}

#endif  // DRUMBELEK_TESTS_LISTA_VECTOR_H_
