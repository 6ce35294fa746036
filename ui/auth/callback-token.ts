/**
 * The token of a sign-in return address: the `token` parameter of the query,
 * else (only when the query has no such parameter at all) of the fragment
 * read as a query. Both are form-decoded. An empty value counts as none.
 */
export function tokenFromAddress(search: string, hash: string): string | null {
  const query = new URLSearchParams(search);
  const value = query.has('token')
    ? query.get('token')
    : new URLSearchParams(hash.replace(/^#/, '')).get('token');
  return value ? value : null;
}
