#!/usr/bin/env bash
# Runs a test program inside a private network namespace made for it: discovery then
# works on real interfaces without a packet leaving this process's own namespace.
#   lo       up, loopback                       (never asked)
#   v0 - v1  a veth pair, up: 192.0.2.1/25 and 192.0.2.129/25 (two subnets)
#   v2 - v3  a veth pair: v2 up, 192.0.2.2/25 (v0's subnet again); v3 down, 198.51.100.1/24
#   t0       a point-to-point tunnel, up         (never asked)
# The addresses are documentation ranges, reachable only inside the namespace.
set -u
program="$1"
shift
if ! unshare -rn true 2>/dev/null; then
  echo "private network namespaces are refused here (unshare -rn failed);" \
       "the discovery test needs them" >&2
  exit 1
fi
exec unshare -rn bash -c '
set -e
trap "echo \"setting up the private network failed\" >&2" ERR
ip link set lo up
ip link add v0 type veth peer name v1
ip link add v2 type veth peer name v3
ip tuntap add dev t0 mode tun
ip addr add 192.0.2.1/25 dev v0
ip addr add 192.0.2.129/25 dev v1
ip addr add 192.0.2.2/25 dev v2
ip addr add 198.51.100.1/24 dev v3
ip addr add 192.0.2.200 peer 192.0.2.201 dev t0
for link in v0 v1 v2 t0; do ip link set "$link" up; done
# A query from v0 reaches v1 with a source address of this same namespace.
for conf in all v0 v1; do echo 1 > "/proc/sys/net/ipv4/conf/$conf/accept_local"; done
export STRATIVO_PRIVATE_NETWORK=1
exec "$0" "$@"' "$program" "$@"
