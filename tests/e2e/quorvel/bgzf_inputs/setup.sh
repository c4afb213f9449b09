# BGZF, as block-compressing tools write it: gzip members that carry their
# own size in a "BC" extra field, ended by an empty member.
member() {
    gzip -n -c > member.tmp
    local bsize=$(($(stat -c %s member.tmp) + 8 - 1))
    printf '\037\213\010\004\000\000\000\000\000\377\006\000BC\002\000'
    printf "\\$(printf %03o $((bsize & 255)))\\$(printf %03o $((bsize >> 8)))"
    tail -c +11 member.tmp
    rm member.tmp
}
eof='\037\213\010\004\000\000\000\000\000\377\006\000BC\002\000\033\000\003\000\000\000\000\000\000\000\000\000'
{ head -n 2 like.vcf | member; tail -n +3 like.vcf | member; printf "$eof"; } > like.vcf.gz
{ head -n 3 p.vcf | member; tail -n +4 p.vcf | member; printf "$eof"; } > p.vcf.gz
rm like.vcf p.vcf
